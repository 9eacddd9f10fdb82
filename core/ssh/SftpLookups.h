#pragma once

// Many paths on a server looked at together by one SFTP channel's batch: every request goes out
// at once and the answers are taken as they come. On the channel's I/O thread.

#include "core/ssh/FileBatches.h"

#include <QList>
#include <QStringList>

class SftpChannel;

class SftpLookups {
public:
    explicit SftpLookups(SftpChannel &channel) : m_channel(channel) {}

    // What is at each path: as `SftpChannel::entry` says it when `followLinks` (links carry the
    // size and mode of what they lead to), else as `find` does. Nothing there is neither an entry
    // nor a failure.
    QList<EntryFound> entries(const QStringList &paths, bool followLinks);
    // Whether something is at each path (a link is not followed); a path the server says nothing
    // about (it may not be looked at) counts as nothing there.
    QList<bool> exist(const QStringList &paths);

private:
    SftpChannel &m_channel;
};
