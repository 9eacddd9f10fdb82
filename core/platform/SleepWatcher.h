#pragma once

// Suspend and resume of the machine, from the login manager's "PrepareForSleep" signal on the
// system bus, taken only from the service that owns org.freedesktop.login1.

#include "core/platform/DesktopBuses.h"

#include <QObject>

#include <memory>

class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(DesktopBuses buses = {}, QObject *parent = nullptr);
    ~SleepWatcher() override;

    // Subscribes once; a second call does nothing.
    void start();
    bool isStarted() const { return m_started; }

Q_SIGNALS:
    // The machine is about to be suspended or hibernated.
    void aboutToSleep();
    // The machine woke again.
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    DesktopBuses m_buses;
    bool m_started = false;
};
