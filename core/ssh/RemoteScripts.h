#pragma once

// The shell side of the session's operations: quoting, the read-only scripts it runs on a
// server, and reading their answers. Scripts go to `sh -s` on standard input, with values as
// positional parameters or single-quoted words; no outside text is spliced into them unquoted.

#include "core/ssh/FileEntry.h"
#include "core/ssh/ServerIdentity.h"
#include "core/ssh/SshTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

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
// Reads only a file (a link to one is followed); with a limit, the server ends the read after
// that many seconds where it can.
QByteArray adminReadCommand(const QString &path, bool withPassword, std::optional<int> limitSeconds = std::nullopt);
QByteArray adminListCommand(const QString &path, bool withPassword);
// An item and, for a folder, every item below it: "<type> <size> <mode> <relative path>"
// records, NUL-separated, the item itself first (with an empty path; a link is followed).
QByteArray adminTreeCommand(const QString &path, bool withPassword);
QByteArray adminChownCommand(const QString &path, const QString &ownerGroup, bool recursive, bool withPassword);
// Counts the items at a path (itself included) as the login; prints the number.
QByteArray itemCountCommand(const QString &path);
// A path as `find` takes it: one that begins with "-" would read as an option.
QString findStart(const QString &path);
// What sudo's answer means.
AdminFileRead classifySudo(const CommandResult &result, bool passwordGiven);

// The entries of an administrator listing of `folder` (records the list command prints); records
// that cannot be read, and names that are empty, "." or ".." or hold "/", are left out.
QList<FileEntry> parseAdminListing(const QString &folder, const QByteArray &data);
struct AdminTreeItem {
    bool folder = false;
    quint64 size = 0;
    std::optional<quint32> mode;
    QString relative;
};
// The items of an administrator tree, the item itself first with an empty relative path when
// the tree named it (files and folders only; any other kind, and a relative path with an empty,
// "." or ".." component, is left out).
QList<AdminTreeItem> parseAdminTree(const QByteArray &data);

QByteArray accountsScript();
ServerAccounts parseAccounts(const QByteArray &output);

// Positional parameters: keep history (1/0), remove agents (1/0).
QByteArray removeDaemonScript();
DaemonUninstallReport parseRemoval(const QByteArray &output);
} // namespace remote
