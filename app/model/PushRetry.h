#pragma once

// Keeps this device's push registration trying until the gateway takes it: once the device token
// is known, again whenever the account's service address changes, when the service may have
// become reachable (a forward started, the network came back) while the last try failed, and
// after a failure on its own, 5 seconds later and then backing off to 10 minutes, on the app's
// clock. One try at a time: a reason to try that comes during one makes one more follow it.
// Main thread.

#include "core/Clock.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

class PushRetry : public QObject {
    Q_OBJECT
public:
    // `attempt` registers and hands the target on; it tells whether the gateway took it.
    explicit PushRetry(std::function<QCoro::Task<bool>()> attempt, QObject *parent = nullptr);
    ~PushRetry() override;

    static constexpr double firstDelaySeconds = 5;
    static constexpr double longestDelaySeconds = 600;

    // A try now, whatever the last one gave (the token came, the service address changed).
    QCoro::Task<void> tryNow();
    // The service may be reachable now: a try, unless the last one succeeded.
    void mayReachNow();

    bool waiting() const { return m_waiting; }
    // The wait before the next try after a failure.
    double delaySeconds() const { return m_delay; }

private:
    void startTry();
    void schedule();

    std::function<QCoro::Task<bool>()> m_attempt;
    bool m_running = false;
    bool m_again = false;
    bool m_failed = false;
    bool m_waiting = false; // a retry timer is set
    double m_delay = firstDelaySeconds;
    ClockTimer m_timer;
};
