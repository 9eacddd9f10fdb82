#pragma once

// Names and paths of a server's files as its own bytes. A server's names are bytes, most often
// UTF-8 but not always: each byte that is not part of UTF-8 is kept in the text as one character
// of its own (U+DC80 to U+DCFF, which UTF-8 never gives), so a name read from the server goes back
// to it unchanged; it shows as the replacement character.

#include <QByteArray>
#include <QString>

namespace remote_names {
// The server's bytes as text.
QString fromBytes(const char *bytes, qsizetype size);
inline QString fromBytes(const QByteArray &bytes)
{
    return fromBytes(bytes.constData(), bytes.size());
}
inline QString fromBytes(const char *bytes)
{
    return bytes ? fromBytes(bytes, qsizetype(qstrlen(bytes))) : QString();
}
// The text as the server's bytes: UTF-8, and the kept bytes as they were.
QByteArray toBytes(const QString &text);
// The text as a person reads it, and as this computer names a file: each kept byte a U+FFFD.
QString shown(const QString &text);
// Whether the text holds kept bytes.
bool holdsBytes(const QString &text);
} // namespace remote_names
