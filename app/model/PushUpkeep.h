#pragma once

// This device's push registration and its handing on: the device token registered with the push
// gateway (tried again by PushRetry until the gateway takes it), the push target handed to every
// daemon whose push part changed and to the account, and the daemons' push part and links handed
// again whenever where the servers reach the account service may have changed (its address, a
// forward that starts running, the saved forwards). Main thread.

#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AppModel;
class PushRegistrar;
class PushRetry;

class PushUpkeep {
public:
    explicit PushUpkeep(AppModel &app);
    PushUpkeep(const PushUpkeep &) = delete;
    PushUpkeep &operator=(const PushUpkeep &) = delete;
    ~PushUpkeep();

    PushRegistrar &registrar() const { return *m_registrar; }
    PushRetry &retry() const { return *m_retry; }

    // Follows the service's address, the running forwards and the saved forwards from now on.
    void follow();

    // Registers a device token with the gateway, then hands the target on; tried again until the
    // gateway takes it.
    QCoro::Task<void> registerToken(QString token);
    // Registers again with every daemon whose push part changed.
    QCoro::Task<void> passOn();
    // The daemons get their push part and links again where theirs changed.
    QCoro::Task<void> serviceReachChanged();

private:
    // One registration with the gateway and the handing on; whether the gateway took it (or no
    // service is named, so there is nothing to try again).
    QCoro::Task<bool> attempt();

    AppModel &m_app;
    std::unique_ptr<PushRegistrar> m_registrar;
    std::unique_ptr<PushRetry> m_retry;
    std::optional<QString> m_token;
    QSet<QUuid> m_runningForwards; // to tell a forward that starts from one whose counts change
};
