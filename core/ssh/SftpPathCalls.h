#pragma once

// The SFTP channel's calls on one path at a time, each one of libssh's own requests (or a few)
// answered before the next, once nothing else of the channel is in flight: what is at a path,
// the home folder, a folder made, a rename, a part file given its name, a look whether a path may
// be read, a mode or a group set. Each throws the error of what failed, naming the path. On the
// channel's I/O thread.

#include "core/ssh/FileEntry.h"

#include <QString>

#include <libssh/sftp.h>

#include <optional>

class SftpChannel;

class SftpPathCalls {
public:
    explicit SftpPathCalls(SftpChannel &channel) : m_channel(channel) {}

    // What is at the path itself (a link is not followed), or none.
    std::optional<FileEntry> find(const QString &path);
    // What is at the path: the link itself (kind link) with the size and folder flag of what it
    // leads to. Throws when nothing is there.
    FileEntry entry(const QString &path);
    bool exists(const QString &path);
    QString home();
    void makeFolder(const QString &path, quint32 mode);
    // Refuses when something is at `to` already.
    void rename(const QString &from, const QString &to);
    // Moves a part file over `to`: replacing what is there, or refusing when something is.
    void commit(const QString &part, const QString &to, bool replace);
    void probe(const QString &path);
    void setPermissions(const QString &path, quint32 mode);
    void setGroup(const QString &path, quint32 gid);

private:
    FileEntry fromAttributes(const QString &folder, sftp_attributes attributes, bool followLink);
    // What is at the path itself, or null when nothing is; throws when it can't be looked at.
    sftp_attributes lstatOrNull(const QString &path);

    SftpChannel &m_channel;
};
