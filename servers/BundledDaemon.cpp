#include "servers/BundledDaemon.h"

namespace BundledDaemon {

bool has(const QString &platform)
{
    // This build carries no daemon releases (no signed manifest, no executables), so no
    // platform has one.
    Q_UNUSED(platform);
    return false;
}

bool hasWindows()
{
    static const bool carried = has(QStringLiteral("Windows x86_64"));
    return carried;
}

} // namespace BundledDaemon
