#pragma once

// The D-Bus connections behind DesktopBuses, for the desktop layers of the core (never included
// outside core/): a named connection per private address, the user's bus for an empty one.

#include "core/platform/DesktopBuses.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <functional>

namespace desktop_bus {
QDBusConnection session(const DesktopBuses &buses);
QDBusConnection system(const DesktopBuses &buses);
// A method call that never starts a service that is not running.
QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method);
// Sends `message` and hands its reply (or error) to `done` on the thread of `context`; nothing when
// `context` is gone by then.
void callAsync(const QDBusConnection &bus, const QDBusMessage &message, QObject *context,
               std::function<void(const QDBusMessage &reply)> done);
} // namespace desktop_bus
