#pragma once

// Reading files of the login over SFTP: what is at a path, and a stretch of a file's bytes. Runs
// on the I/O thread with the session blocking; a download reads one stretch per call so that the
// session's other channels move between stretches.

#include "core/ssh/SshTypes.h"

#include <QByteArray>
#include <QString>

#include <libssh/libssh.h>

#include <optional>

namespace sftp_files {
// What is at the path (links followed); none when nothing is. A refusal fails with CoreError
// whose text begins "only an administrator can open ".
std::optional<RemoteFileInfo> info(ssh_session session, const QString &path);
// Up to `length` bytes from `offset`; fewer only at the end of the file.
QByteArray read(ssh_session session, const QString &path, qint64 offset, qint64 length);
} // namespace sftp_files
