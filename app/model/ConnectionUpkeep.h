#pragma once

// The app-wide policy over the server connections: the start-up round that connects every saved
// server; the reactions to a settled network change, to the screen being locked or unlocked, to
// the machine sleeping and waking and to the app coming to the front; "Refresh All Servers" and
// "Reconnect All"; the rest keeper, which every 60 s closes the links that went unused for 600 s
// and that nothing needs; the brief check of a resting link; and telling the tunnel whether the
// app's windows are visible. Wake bursts and check spacing are measured on the clock that keeps
// counting through suspend, so a wall clock set back never holds a reconnect back. Main thread.

#include "core/Clock.h"
#include "core/Date.h"
#include "core/TaskHandle.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AppModel;
class NetworkWatcher;
class ServerConnection;
class UnlockWatcher;

class ConnectionUpkeep {
public:
    explicit ConnectionUpkeep(AppModel &app);
    ConnectionUpkeep(const ConnectionUpkeep &) = delete;
    ConnectionUpkeep &operator=(const ConnectionUpkeep &) = delete;
    ~ConnectionUpkeep();

    // A wake that comes less than this after the last accepted one is passed over.
    Duration wakeBurst = seconds(2.0);
    // When the last wake was accepted, by Clock::uptime(); none before the first.
    std::optional<Duration> wokeAt;
    // Idle time after which a link is put to rest; also the least time between two checks of a
    // resting link, and the age beyond which usage readings are refreshed when a check connects.
    Duration restAfter = seconds(600);
    // The rest keeper's period.
    Duration restCheckEvery = seconds(60);

    NetworkWatcher *networkWatcher() const { return m_network.get(); }
    UnlockWatcher *unlockWatcher() const { return m_unlock.get(); }
    bool restKeeperRunning() const { return m_restKeeper.has_value(); }

    // Follows a new connection's rest checks on the clock that counts suspend.
    void track(ServerConnection &connection);

    // One connect without force per saved server, side by side; every call starts a round.
    void connectAll();
    // Creates and starts the network watcher (changes settle for 1 s) and the unlock watcher once;
    // from then on the model counts as locked while the desktop says the screen is locked.
    void startWatchers();
    // Starts the rest keeper once.
    void startRestKeeper();
    // Adds an observer of the app's visibility that tells the tunnel; nothing is reported at once.
    // Its id, for stopWatchingOcclusion.
    quint64 watchOcclusion();
    void stopWatchingOcclusion(quint64 id);
    int occlusionObservers() const { return int(m_observers.size()); }
    // The app's windows became visible or hidden (from the app's entry).
    void occlusionChanged(bool visible);

    // Syncs the account, then refreshes each connected server and connects the others, one after
    // another.
    QCoro::Task<void> refreshAll();
    // Every server tries again now: a resting one is checked, a refused one retried.
    void reconnectAll();
    // The app came to the front: dropped links connect, resting ones are checked when due, refused
    // logins are retried at most once a minute. Nothing while retries are paused.
    void reconnectDropped();
    // The screen was unlocked (or the machine or its screens woke).
    void onUnlock();
    void wake();
    // A settled network change.
    void onNetworkChange();
    // The screen was locked or the machine is about to sleep: every Files pane drops its
    // administrator access with its kept sudo password.
    void dropAdminAccess();
    QCoro::Task<void> wakeConnection(QPointer<ServerConnection> connection);
    // Connects a resting link briefly and lets it rest again unless it is needed; without force
    // at most once per `restAfter`.
    QCoro::Task<void> checkResting(QPointer<ServerConnection> connection, bool force);
    // Puts to rest each link that is up, unused for `restAfter` and not needed.
    void restIdleConnections(Date now);
    // Whether something needs the server's link: a view, a live chat connection, a chat that
    // works or needs the user, a switched-on port forward, or the tunnel.
    bool linkNeeded(const QUuid &serverID);

private:
    bool checkedRecently(const ServerConnection &connection) const;

    AppModel &m_app;
    std::unique_ptr<NetworkWatcher> m_network;
    std::unique_ptr<UnlockWatcher> m_unlock;
    std::optional<TaskHandle> m_restKeeper;
    QSet<quint64> m_observers;
    quint64 m_nextObserver = 1;
    // When each resting link was last checked, by Clock::uptime().
    QHash<QUuid, Duration> m_checkedAt;
};
