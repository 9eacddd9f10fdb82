#pragma once

// The entries of many folders of a tree listed together by one SFTP channel's batch, as many open
// at once as the channel keeps files open, each folder's reads kept in flight as a single folder's
// listing keeps them. Links are followed as a folder's listing follows them and carry the size and
// mode of what they lead to (a copy takes those, never the link's 0777). The first failure starts
// no more folders and is thrown. On the channel's I/O thread.

#include "core/ssh/FileEntry.h"

#include <QList>
#include <QStringList>

class SftpChannel;

class SftpTreeListing {
public:
    explicit SftpTreeListing(SftpChannel &channel) : m_channel(channel) {}

    // Each folder's entries, in the order of `folders`.
    QList<QList<FileEntry>> run(const QStringList &folders);

private:
    SftpChannel &m_channel;
};
