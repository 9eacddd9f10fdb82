/*
 * Turns the login manager's PrepareForSleep signal into aboutToSleep() and resumed(), once start()
 * has subscribed on the system bus.
 */
#include "core/platform/SleepWatcher.h"

#include "core/Log.h"
#include "core/platform/DesktopBus.h"

SleepWatcher::SleepWatcher(DesktopBuses buses, QObject *parent) : QObject(parent), m_buses(std::move(buses)) {}

SleepWatcher::~SleepWatcher() = default;

void SleepWatcher::start()
{
    if (m_started)
        return;
    // Set before the bus is checked, so without a system bus isStarted() is still true and later
    // calls do not retry.
    m_started = true;
    QDBusConnection system = desktop_bus::system(m_buses);
    if (!system.isConnected()) {
        qCInfo(lcApp, "no system bus: suspend and resume are not watched");
        return;
    }
    // Qt matches the subscription against the current owner of the login manager's name.
    system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                   SLOT(prepareForSleep(bool)));
}

// The one signal covers both ends: true comes before the suspend, false after waking.
void SleepWatcher::prepareForSleep(bool start)
{
    if (start)
        Q_EMIT aboutToSleep();
    else
        Q_EMIT resumed();
}
