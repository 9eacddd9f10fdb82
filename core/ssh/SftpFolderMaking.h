#pragma once

// Folders made on a server all at once, by one SFTP channel's batch (given a level at a time:
// parents before children). One already there as a folder is fine; the first failure is thrown
// once every answer has come. On the channel's I/O thread.

#include <QList>
#include <QString>

#include <utility>

class SftpChannel;

class SftpFolderMaking {
public:
    explicit SftpFolderMaking(SftpChannel &channel) : m_channel(channel) {}

    void run(const QList<std::pair<QString, quint32>> &folders);

private:
    SftpChannel &m_channel;
};
