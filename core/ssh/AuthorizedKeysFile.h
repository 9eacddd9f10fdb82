#pragma once

// The login's authorized keys, read and changed over SFTP (never through a shell command). Runs
// on the I/O thread with the session blocking. Paths are relative to where the SFTP server starts
// (the login's home folder).

#include "core/ssh/SshTypes.h"

#include <libssh/libssh.h>

namespace authorized_keys {
inline constexpr char file[] = ".ssh/authorized_keys";

// The lines of an authorized_keys text that carry a key, options kept; each with the key's
// fingerprint when it can be read.
QList<AuthorizedKey> parse(const QByteArray &content);
// "<type> <base64>" of an authorized-keys line (after any options); empty when none.
QString keyOf(const QString &line);
// Throws CoreError::failed unless `line` is one public key line: a known algorithm, a key that
// reads, no options, no line breaks.
void checkPublicLine(const QString &line);

QList<AuthorizedKey> read(ssh_session session);
// Adds the line after copying the file to a backup; "already_present" when the key is there.
AuthorizedKeyChange add(ssh_session session, const QString &line);
// Removes every line of that key after a backup. Refuses to remove `loginKey` (the key this
// session logged in with) unless `anyway`.
AuthorizedKeyChange remove(ssh_session session, const QString &line, bool anyway, const QString &loginKey);
} // namespace authorized_keys
