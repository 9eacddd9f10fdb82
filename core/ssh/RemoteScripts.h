#pragma once

// The shell side of the session's operations: quoting, the read-only scripts it runs on a
// server, and reading their answers. Scripts go to `sh -s` on standard input, with values as
// positional parameters or single-quoted words; no outside text is spliced into them unquoted.

#include "core/ssh/ServerIdentity.h"
#include "core/ssh/SshTypes.h"

#include <QByteArray>
#include <QString>

namespace remote {
// One word for a POSIX shell: single-quoted, with embedded quotes as '\''.
QByteArray shellQuote(const QString &word);

// The identity query (read-only).
QByteArray identityScript();
ServerIdentity parseIdentity(const QByteArray &output);
// A server where `sh` is missing answers the identity query this way instead ("ver").
ServerIdentity windowsIdentity(const QByteArray &verOutput);

// Prints the daemon socket's path when a socket is there.
QByteArray findDaemonScript();

// The sudo command lines; a password (when given) goes on standard input, never here.
QByteArray adminReadCommand(const QString &path, bool withPassword);
QByteArray adminListCommand(const QString &path, bool withPassword);
// What sudo's answer means.
AdminFileRead classifySudo(const CommandResult &result, bool passwordGiven);

QByteArray accountsScript();
ServerAccounts parseAccounts(const QByteArray &output);

// Positional parameters: keep history (1/0), remove agents (1/0).
QByteArray removeDaemonScript();
DaemonUninstallReport parseRemoval(const QByteArray &output);
} // namespace remote
