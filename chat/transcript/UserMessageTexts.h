#pragma once

#include <QString>

// The rules of the user's message blocks: when a text part is long, what its collapsed card says,
// and how a file's path from another system is written as a path on the server.

// 0 for an empty text, otherwise the number of line feeds + 1.
qint64 userTextLineCount(const QString &text);
// More than 40 lines or more than 6000 bytes of UTF-8.
bool isLongUserText(const QString &text);
// "Pasted text · 1,234 lines" or "Long message · 52 lines", the count in the locale's grouping.
QString longUserTextLabel(const QString &text, bool pasted);
// The first six lines (empty lines kept), joined with line feeds.
QString longUserTextPreview(const QString &text);

// A Windows drive path as a server path: backslashes as slashes, a slash in front ("C:\Users" →
// "/C:/Users", "C:" → "/C:/"); any other path unchanged.
QString messageFileServerPath(const QString &path);
