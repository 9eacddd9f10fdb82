#pragma once

// The path rules the folder picker and the files panes share: a typed path resolved against the
// current folder and the home folder, the parent of a path, the SFTP form of a Windows path, and
// the shell command that lists a POSIX folder's subfolders (the path reaches it as an argument,
// quoted, never as part of the script) with the reading of its answer.

#include <QString>
#include <QStringList>

#include <optional>

enum class PathStyle { posix, windows, windowsSftp };

// POSIX: "" the current folder; "~" the home folder (the current one without); "~/rest" under the
// home folder; "/..." as it is; anything else under the current folder. Only spaces and tabs are
// trimmed; "." and ".." stay as typed.
QString resolveTypedPath(const QString &typed, const QString &current, const std::optional<QString> &home);
QString resolveTypedPath(const QString &typed, const QString &current, const std::optional<QString> &home, PathStyle style);
// The parent folder; the path itself when it has none.
QString parentPath(const QString &path, PathStyle style);
// "/" and the path with "\" as "/" (a bare drive gets a final "/"): C:\Users → /C:/Users.
QString sftpPath(const QString &path);
bool isDrivePath(const QString &path);
QString subfolderListCommand(const QString &path);
// The names in the command's output, without empty lines and "*", in the file manager's order.
QStringList parseSubfolderList(const QString &output);
