/*
 * Reads the environment on each call for version and identifier, with the built-in value standing
 * in for an unset or empty variable.
 */
#include "core/AppInfo.h"

#include <QtGlobal>

namespace AppInfo {

QString shortVersion()
{
    const QString overridden = qEnvironmentVariable("VANTLE_VERSION");
    return overridden.isEmpty() ? QStringLiteral(VANTLE_VERSION) : overridden;
}

QString bundleIdentifier()
{
    const QString overridden = qEnvironmentVariable("VANTLE_BUNDLE_ID");
    return overridden.isEmpty() ? QStringLiteral("app.vantle.Vantle") : overridden;
}

bool isDevelopmentBuild()
{
#ifdef VANTLE_DEVELOPMENT
    return true;
#else
    // Being set is enough: an empty value or "0" counts too.
    return qEnvironmentVariableIsSet("VANTLE_DEVELOPMENT");
#endif
}

} // namespace AppInfo
