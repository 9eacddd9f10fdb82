#pragma once

// The login's authorized keys, read and changed over SFTP (never through a shell command). Runs
// on the I/O thread with the session blocking. Paths are relative to where the SFTP server starts
// (the login's home folder).

#include "core/ssh/SshTypes.h"

#include <libssh/libssh.h>

namespace authorized_keys {
inline constexpr char file[] = ".ssh/authorized_keys";

// The lines of an authorized_keys text that carry a key, options kept; each with its type word,
// the key's fingerprint when it can be read, its comment and, on a restricted line, its options.
QList<AuthorizedKey> parse(const QByteArray &content);
// One such line read apart.
AuthorizedKey readLine(const QString &line);
// "<type> <base64>" of an authorized-keys line (after any options); empty when none.
QString keyOf(const QString &line);
// Throws CoreError::failed unless `line` is one public key line: a known algorithm, a key that
// reads, no options, no line breaks.
void checkPublicLine(const QString &line);

QList<AuthorizedKey> read(ssh_session session);
// Adds the line after copying the file to a backup: "already_present" when the same line (or a
// restricted line of the key) is there; "replaced" when a plain line of the same key had another
// comment and now reads as the given line.
AuthorizedKeyChange add(ssh_session session, const QString &line);
// Removes every line of that key after a backup. Unless `anyway`, refuses with KeyLockout to remove
// `loginKey` (the key this session logged in with) or the login's last key line.
AuthorizedKeyChange remove(ssh_session session, const QString &line, bool anyway, const QString &loginKey);
} // namespace authorized_keys
