#pragma once

// The service environment the app talks to: the base address of the maker's web service (update
// notice, push gateway), and whether it is the development environment. VANTLE_SERVICE_BASE
// overrides the address (tests point it at a local server).

#include <QUrl>

namespace AppEnvironment {
// The web service's base address, always ending in "/".
QUrl serviceBase();
// Whether the person named a service (VANTLE_SERVICE_BASE); without one the built-in address
// stands in, which the app asks only for the update notice.
bool serviceNamed();
bool isDevelopment();
// The address of `path` (relative, like "v1/app-status") under `base`.
QUrl under(const QUrl &base, const QString &path);
} // namespace AppEnvironment
