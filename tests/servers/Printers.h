/*
 * Lets GoogleTest print these values as text: it finds a PrintTo overload through the namespace of
 * the argument's type. The functions are inline so that several test files can include them.
 */
#pragma once

// Readable failure messages for the server area's values: colours, looks and key records.

#include "servers/SRGB.h"
#include "servers/ManagedKey.h"
#include "servers/ServerLook.h"

#include <QString>

#include <ostream>

inline void PrintTo(const SRGB &c, std::ostream *os)
{
    *os << "SRGB(" << c.red << ", " << c.green << ", " << c.blue << " = " << c.hex().toStdString() << ")";
}

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ServerLook {
// Has to sit in Glyph's own namespace, because argument-dependent lookup would not find it
// outside.
inline void PrintTo(const Glyph &g, std::ostream *os)
{
    *os << (g.kind == Glyph::Kind::logo ? "logo " : "symbol ") << g.name.toStdString();
}
} // namespace ServerLook

inline void PrintTo(const ManagedKey &key, std::ostream *out)
{
    *out << "ManagedKey(" << key.name.toStdString() << ", " << key.fingerprint.toStdString() << ", "
         << kindText(key.kind).toStdString() << ")";
}
