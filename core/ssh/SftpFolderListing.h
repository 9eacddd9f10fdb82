#pragma once

// One folder listed by an SFTP channel's batch, handed on a piece at a time (at most
// `SftpChannel::listBatch` entries each) as the server sends its names, so a long folder can be
// shown before it has all come. Reads of names are kept in flight, more while the answers come
// full; a piece goes once what its links lead to has come. On the channel's I/O thread.

#include "core/ssh/FileEntry.h"

#include <QList>
#include <QString>

#include <functional>

class SftpChannel;

class SftpFolderListing {
public:
    explicit SftpFolderListing(SftpChannel &channel) : m_channel(channel) {}

    // Throws when the folder can't be listed (after the pieces handed on before the failure).
    void run(const QString &path, const std::function<void(QList<FileEntry>)> &handOnPiece);

private:
    SftpChannel &m_channel;
};
