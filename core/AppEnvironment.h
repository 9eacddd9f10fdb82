#pragma once

// The service environment the app talks to: the address of the person's own vantle-service
// (account sync, push gateway, update notice), and whether it is the development environment.
// The address is the setting "account.serviceAddress", empty by default: then account sync and
// pushes stay off. VANTLE_SERVICE_BASE stands in for an unset setting (tests point it at a local
// service).

#include <QString>
#include <QUrl>

namespace AppEnvironment {
inline constexpr const char *serviceAddressKey = "account.serviceAddress";
// The address as the person gave it, pin included ("https://host:8443#sha256:<hex>"); empty when
// none is set.
QString accountServiceAddress();
void setAccountServiceAddress(const QString &address);
// The service's base address without the pin, always ending in "/".
QUrl serviceBase();
// Whether the person named a service; without one the built-in address stands in, which the app
// asks only for the update notice.
bool serviceNamed();
bool isDevelopment();
// The address of `path` (relative, like "v1/app-status") under `base`.
QUrl under(const QUrl &base, const QString &path);
} // namespace AppEnvironment
