/*
 * Turns a DesktopBuses value into D-Bus connections and sends method calls over them without
 * waiting for the answer. A message built by call goes out through callAsync, whose watcher brings
 * the reply back to the caller's context.
 */
#include "core/platform/DesktopBus.h"

#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace {
QDBusConnection named(const QString &address, QDBusConnection::BusType fallback)
{
    if (address.isEmpty())
        return fallback == QDBusConnection::SessionBus ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    // One connection per address: connecting again under the same name gives the same one.
    return QDBusConnection::connectToBus(address, QStringLiteral("vantle:") + address);
}
} // namespace

namespace desktop_bus {

QDBusConnection session(const DesktopBuses &buses)
{
    return named(buses.session, QDBusConnection::SessionBus);
}

QDBusConnection system(const DesktopBuses &buses)
{
    return named(buses.system, QDBusConnection::SystemBus);
}

QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setAutoStartService(false);
    return message;
}

void callAsync(const QDBusConnection &bus, const QDBusMessage &message, QObject *context,
               std::function<void(const QDBusMessage &reply)> done)
{
    // The watcher is a child of `context`: if that is destroyed first, the watcher goes with it
    // and `done` never runs.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)](QDBusPendingCallWatcher *) {
                         // deleteLater only queues the deletion, so the watcher can still give its
                         // reply on the next line.
                         watcher->deleteLater();
                         done(watcher->reply());
                     });
}

} // namespace desktop_bus
