#pragma once

// The login's authorized keys, changed over SFTP (never through a shell command); the SFTP calls
// run on the I/O thread with the session blocking. Paths are relative to where the SFTP server
// starts (the login's home folder). Listing them goes through a fixed script on a channel of its
// own instead, so the session's other channels go on meanwhile; SFTP reads them where no POSIX
// shell runs the script.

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

// The script (for `sh -s`) that prints the file from the login's home folder behind a line
// "<marker> file", or only "<marker> none" when there is no file. `marker` is fresh for each read
// (see `freshMarker`), so what a login's start-up files print before it, or the file itself, can't
// pass for it.
QByteArray readScript(const QByteArray &marker);
QByteArray freshMarker();
// The most output a read by the script may bring (the file's limit and the marker line).
qsizetype readScriptLimit();
// The keys from the script's output; none when the script didn't run (no marker line: no POSIX
// shell, or a login held to another program), so the caller reads over SFTP. Throws CoreError when
// the file is too large or couldn't be read.
std::optional<QList<AuthorizedKey>> fromScript(const CommandResult &result, bool tooMuch, const QByteArray &marker);
// Adds the line after copying the file to a backup: "already_present" when the same line (or a
// restricted line of the key) is there; "replaced" when a plain line of the same key had another
// comment and now reads as the given line.
AuthorizedKeyChange add(ssh_session session, const QString &line);
// Removes every line of that key after a backup. Unless `anyway`, refuses with KeyLockout to remove
// `loginKey` (the key this session logged in with) or the login's last key line.
AuthorizedKeyChange remove(ssh_session session, const QString &line, bool anyway, const QString &loginKey);
} // namespace authorized_keys
