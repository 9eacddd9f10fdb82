#pragma once

// Settled changes of this machine's network path. Every path the system reports (through
// QNetworkInformation, described by the interfaces that are up, the default gateways and the
// address families in use) restarts a settle wait; only a path that stays unchanged for
// `settleTime` is judged against the last settled one. Coming back online, or moving to another
// network while online, is reported; going offline is not. Main thread; waits on the app clock.

#include "core/Clock.h"
#include "core/TaskHandle.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class NetworkWatcher : public QObject {
    Q_OBJECT
public:
    // A network path, compared field by field.
    struct Signature {
        // The machine can reach the network.
        bool satisfied = false;
        // The interfaces that are up ("<name> <type>"), the default gateways, then "IPv4" or "",
        // "IPv6" or "", "DNS" or "": only for comparing two paths.
        QStringList route;

        bool operator==(const Signature &) const = default;
    };

    explicit NetworkWatcher(QObject *parent = nullptr);
    ~NetworkWatcher() override;

    // Called on the main thread for each settled change.
    std::function<void()> onChange;
    // How long a new path must stay unchanged before it is judged.
    Duration settleTime = seconds(1);

    // Starts watching once (the first path is reported at once); a second call does nothing.
    void start();
    bool isStarted() const { return m_started; }
    // The last settled path; none until the first path settled.
    const std::optional<Signature> &current() const { return m_current; }

    // A path as the system reported it: restarts the settle wait.
    void pathChanged(const Signature &signature);
    // Judges a path that stayed unchanged for the settle time.
    void settle(const Signature &signature);

    // The path as this machine has it now.
    static Signature currentSignature();

private:
    void sample();

    bool m_started = false;
    std::optional<Signature> m_current;
    std::optional<TaskHandle> m_settling;
};
