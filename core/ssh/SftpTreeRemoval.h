#pragma once

// Files and folders removed on a server with all they hold, by one SFTP channel's batch: a folder
// is listed as soon as it is found (as many at once as the channel keeps files open), each file
// (or link, never followed) removed as soon as its name comes, and a folder once everything in it
// has gone; nothing waits for a level of the tree to be done. The first failure stops what is not
// yet asked for and is thrown, naming the path it came under. On the channel's I/O thread.

#include <QStringList>

class SftpChannel;

class SftpTreeRemoval {
public:
    explicit SftpTreeRemoval(SftpChannel &channel) : m_channel(channel) {}

    // Removes each path. Throws the first failure, with `failedAt` (when given) set to the index
    // of the path it came under; of paths that can't be looked at, those before the first go.
    void run(const QStringList &paths, qsizetype *failedAt = nullptr);

private:
    SftpChannel &m_channel;
};
