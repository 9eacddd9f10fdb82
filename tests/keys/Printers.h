#pragma once

// Readable test failure output for texts and key records.

#include "servers/ManagedKey.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const ManagedKey &key, std::ostream *out)
{
    *out << "ManagedKey(" << key.name.toStdString() << ", " << key.fingerprint.toStdString() << ", "
         << kindText(key.kind).toStdString() << ")";
}
