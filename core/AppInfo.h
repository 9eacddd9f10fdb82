#pragma once

#include <QString>

// What the app says of itself: version, bundle identifier and compiled-in keys. Each can be
// overridden by the environment for tests (VANTLE_VERSION, VANTLE_BUNDLE_ID).
namespace AppInfo {
QString shortVersion();
QString bundleIdentifier();
bool isDevelopmentBuild();
} // namespace AppInfo
