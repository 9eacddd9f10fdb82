#pragma once

// The one table from the symbol names views use ("server.rack", "arrow.clockwise", …) and the logo
// names of servers to the pictures compiled into the app.

#include <QString>
#include <QStringList>

#include <optional>

namespace SymbolTable {
// A name with this prefix is a logo ("logo:ubuntu"), as a server's icon is stored.
inline constexpr const char *logoPrefix = "logo:";

// The resource file of a symbol; none when the table does not know the name.
std::optional<QString> symbolFile(const QString &name);
// The resource file of a logo (without the prefix); none when there is no such logo.
std::optional<QString> logoFile(const QString &name);
// The neutral picture drawn for a name the table does not know.
QString fallbackFile();
bool isLogo(const QString &name);
// The file to draw for a symbol name or a prefixed logo name. An unknown name gives the neutral
// picture, and is logged the first time only.
QString resolve(const QString &name);
QStringList symbolNames();
QStringList logoNames();
} // namespace SymbolTable
