/*
 * Keeps the servers' connections up while they are of use and rests them when idle. The watchers
 * turn unlock, wake, focus and network events into rounds over the servers, with most of the work
 * in one task per server so that a slow server does not hold up the others. The rest keeper closes
 * idle links at intervals, and checkResting() brings a resting one up briefly to look at it. Both
 * ask linkNeeded() whether a link must stay. Tasks can outlast the model or a connection, so they
 * hold QPointers and test them again after waiting.
 */
#include "app/model/ConnectionUpkeep.h"

#include "account/SyncService.h"
#include "app/model/AdminPanes.h"
#include "app/model/AppModel.h"
#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "app/model/InboxBookkeeping.h"
#include "app/model/UnlockWatcher.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/platform/NetworkWatcher.h"
#include "connection/ServerConnection.h"
#include "forwards/ForwardLibrary.h"
#include "app/model/PushRetry.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"
#include "tunnel/TunnelController.h"
#include "usage/UsageStore.h"

namespace {
using Kind = ServerConnection::State::Kind;

} // namespace

ConnectionUpkeep::ConnectionUpkeep(AppModel &app) : m_app(app) {}

ConnectionUpkeep::~ConnectionUpkeep()
{
    // The keeper loops until it is cancelled or the model is gone, so it is told to stop here.
    if (m_restKeeper)
        m_restKeeper->cancel();
}

void ConnectionUpkeep::track(ServerConnection &connection)
{
    // Stamps each check with the uptime, which does not jump when the wall clock is set;
    // checkedRecently() relies on it. The stamp goes when the connection loses its check time, so
    // the two stay in step.
    QObject::connect(&connection, &ServerConnection::checkedAtChanged, &connection, [this, link = &connection] {
        if (link->checkedAt())
            m_checkedAt.insert(link->serverID, Clock::current().uptime());
        else
            m_checkedAt.remove(link->serverID);
    });
}

// ---- Rounds ----

void ConnectionUpkeep::connectAll()
{
    for (const auto &server : m_app.store().servers()) {
        QPointer<ServerConnection> link(&m_app.connection(server.id));
        startTask("connecting a server", [link](TaskHandle) -> QCoro::Task<void> {
            if (link)
                co_await link->connect(false);
        });
    }
}

QCoro::Task<void> ConnectionUpkeep::refreshAll()
{
    QPointer<AppModel> app(&m_app);
    // The sync comes first, so the server list read afterwards includes what it changed.
    co_await m_app.sync().syncNow();
    if (!app)
        co_return;
    // A copy, because the store may change during the waits in this loop. Servers are taken one
    // after another here, unlike in the other rounds, so the caller knows that all have been tried
    // when this returns.
    const QList<Server> servers = app->store().servers();
    for (const auto &server : servers) {
        if (!app)
            co_return;
        QPointer<ServerConnection> link(&app->connection(server.id));
        if (link->state().is(Kind::connected)) {
            try {
                co_await link->refresh();
            } catch (...) {
                // The pass goes on; the connection shows and retries its own failures.
                qCInfo(lcConnections, "refreshing %s failed: %s", qUtf8Printable(server.name),
                       qUtf8Printable(errorText(std::current_exception())));
            }
        } else {
            co_await link->connect(true);
        }
    }
}

void ConnectionUpkeep::reconnectAll()
{
    QPointer<AppModel> app(&m_app);
    for (const auto &server : m_app.store().servers()) {
        QPointer<ServerConnection> link(&m_app.connection(server.id));
        startTask("reconnecting a server", [app, link](TaskHandle) -> QCoro::Task<void> {
            if (!app || !link)
                co_return;
            // A resting link is checked even if that happened recently. A link whose login or
            // network is refused goes through retryRefused(), as the plain path would not deal
            // with the refusal.
            if (link->resting())
                co_await app->upkeep().checkResting(link, true);
            else if (!link->loginRefused() && !link->refusingNetwork())
                co_await link->networkChanged(true, true);
            else
                co_await link->retryRefused(ServerConnection::RetryReason::reconnect);
        });
    }
}

void ConnectionUpkeep::reconnectDropped()
{
    // Nothing is started while retries are paused. Otherwise links that are neither resting nor
    // refused are connected, and the rest get the same treatment as on a wake.
    if (m_app.retriesPaused())
        return;
    QPointer<AppModel> app(&m_app);
    for (const auto &server : m_app.store().servers()) {
        QPointer<ServerConnection> link(&m_app.connection(server.id));
        startTask("reconnecting a dropped server", [app, link](TaskHandle) -> QCoro::Task<void> {
            if (!app || !link)
                co_return;
            if (!link->resting() && !link->loginRefused() && !link->refusingNetwork())
                co_await link->connect(false);
            else
                co_await app->upkeep().wakeConnection(link);
        });
    }
}

// ---- Unlock, wake and network ----

void ConnectionUpkeep::onUnlock()
{
    if (m_app.deviceLocked())
        return;
    // Only links that were held back by the lock are connected here; the others are left to
    // wake().
    for (ServerConnection *connection : m_app.connections()) {
        if (!connection->waitingForUnlock())
            continue;
        QPointer<ServerConnection> link(connection);
        startTask("connecting after the unlock", [link](TaskHandle) -> QCoro::Task<void> {
            if (link)
                co_await link->macUnlocked();
        });
    }
    // May return at once if a wake has just run, which is why the waiting links are connected
    // separately above.
    wake();
}

void ConnectionUpkeep::wake()
{
    if (m_app.deviceLocked())
        return;
    const Duration uptime = Clock::current().uptime();
    // Several events can announce the same wake, so those within wakeBurst of the last round are
    // ignored. An ignored call does not move wokeAt, so a steady stream of events still gets a
    // round each time the period has passed.
    if (wokeAt && uptime - *wokeAt < wakeBurst)
        return;
    wokeAt = uptime;
    QPointer<AppModel> app(&m_app);
    startTask("checking for a pending device removal", [app](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->sync().resumePendingRemoval();
    });
    // Marked before the servers are woken, so their tasks do not start with the relay's older
    // state.
    m_app.relay().markStale();
    m_app.pushRetry().mayReachNow();
    for (const auto &server : m_app.store().servers()) {
        QPointer<ServerConnection> link(&m_app.connection(server.id));
        startTask("waking a server", [app, link](TaskHandle) -> QCoro::Task<void> {
            if (app && link)
                co_await app->upkeep().wakeConnection(link);
        });
    }
}

void ConnectionUpkeep::onNetworkChange()
{
    if (m_app.deviceLocked())
        return;
    QPointer<AppModel> app(&m_app);
    startTask("checking for a pending device removal", [app](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->sync().resumePendingRemoval();
    });
    // There is no burst limit as in wake(), so each reported change gets its own round; the
    // watcher's settle time is what groups quick changes.
    m_app.relay().markStale();
    for (const auto &server : m_app.store().servers()) {
        QPointer<ServerConnection> link(&m_app.connection(server.id));
        // A network change never forces a connect on a server whose identity changed (an up link
        // is still probed), and never retries a refused login.
        const bool reconnectIdle = !link->identityChanged();
        startTask("a server after a network change", [link, reconnectIdle](TaskHandle) -> QCoro::Task<void> {
            if (link)
                co_await link->networkChanged(reconnectIdle, false);
        });
    }
}

QCoro::Task<void> ConnectionUpkeep::wakeConnection(QPointer<ServerConnection> link)
{
    if (!link)
        co_return;
    // Resting comes first: such a link is only checked, and only if that has not happened within
    // restAfter. The refusal test decides between a normal probe and a retry.
    if (link->resting()) {
        co_await checkResting(link, false);
        co_return;
    }
    if (!link->loginRefused() && !link->refusingNetwork())
        co_await link->networkChanged(true, false);
    else
        co_await link->retryRefused(ServerConnection::RetryReason::wake);
}

// ---- Watchers ----

void ConnectionUpkeep::startWatchers()
{
    // A second call does nothing, so the watchers and their callbacks are set up once.
    if (m_network)
        return;
    QPointer<AppModel> app(&m_app);
    m_network = std::make_unique<NetworkWatcher>();
    m_network->settleTime = seconds(1);
    // The callbacks are set before start(), so an event reported right away is not lost.
    m_network->onChange = [app] {
        if (app)
            app->upkeep().onNetworkChange();
    };
    m_network->start();

    m_unlock = std::make_unique<UnlockWatcher>(m_app.buses);
    m_unlock->onUnlock = [app] {
        if (!app)
            return;
        // The keyring hears of the unlock before any connection is tried again.
        app->deviceKeys().keyring().desktopUnlocked();
        app->upkeep().onUnlock();
    };
    m_unlock->onLock = [app] {
        if (app)
            app->upkeep().dropAdminAccess();
    };
    m_unlock->onSleep = [app] {
        if (app)
            app->upkeep().dropAdminAccess();
    };
    m_unlock->onFront = [app] {
        if (app)
            app->upkeep().reconnectDropped();
    };
    // Only after the desktop said "locked" is it asked again; before the watchers exist the answer
    // is always no.
    m_app.isDeviceLocked = [watcher = QPointer<UnlockWatcher>(m_unlock.get())] {
        return watcher && watcher->lockSaid && watcher->screenIsLocked();
    };
    m_unlock->start();
}

void ConnectionUpkeep::dropAdminAccess()
{
    m_app.adminPanes().dropAll();
}

quint64 ConnectionUpkeep::watchOcclusion()
{
    // Ids count upwards and are not reused, so a late stop for an old id cannot remove a newer
    // observer.
    const quint64 id = m_nextObserver++;
    m_observers.insert(id);
    return id;
}

void ConnectionUpkeep::stopWatchingOcclusion(quint64 id)
{
    m_observers.remove(id);
}

void ConnectionUpkeep::occlusionChanged(bool visible)
{
    for (qsizetype i = 0; i < m_observers.size(); ++i)
        m_app.tunnel().setOnScreen(visible);
}

// ---- Rest ----

void ConnectionUpkeep::startRestKeeper()
{
    // One keeper is enough; a second would repeat each check.
    if (m_restKeeper)
        return;
    QPointer<AppModel> app(&m_app);
    m_restKeeper = startTask("the rest keeper", [app](TaskHandle handle) -> QCoro::Task<void> {
        while (!handle.isCancelled() && app) {
            try {
                // The sleep comes before the check, so links are first looked at one full interval
                // after the start.
                co_await sleep(app->upkeep().restCheckEvery, handle);
            } catch (const TaskCancelled &) {
                // A cancelled sleep still leads to one more check below; a clock that went ends it.
                if (!handle.isCancelled())
                    co_return;
            }
            if (app)
                app->upkeep().restIdleConnections(Clock::current().now());
        }
    });
}

void ConnectionUpkeep::restIdleConnections(Date at)
{
    // The ids are copied and each connection is looked up again, so the loop does not depend on
    // the map staying unchanged.
    const QList<QUuid> ids = m_app.connections().keys();
    for (const QUuid &serverID : ids) {
        ServerConnection *connection = m_app.existingConnection(serverID);
        if (!connection || !connection->state().isLinked())
            continue;
        // Waiting messages are fetched in a task, so this pass itself never waits.
        if (m_app.relay().hasConnection(serverID, at)) {
            QPointer<AppModel> app(&m_app);
            startTask("fetching waiting link messages", [app, serverID](TaskHandle) -> QCoro::Task<void> {
                if (app)
                    co_await app->relay().fetchPending(serverID);
            });
        }
        if (linkNeeded(serverID)) {
            // A needed link counts as used now, so its idle period begins only after the last pass
            // that found it needed.
            connection->lastUsed = at;
            continue;
        }
        if (connection->lastUsed > at) {
            // The wall clock was set back: the link gets a full period from here.
            connection->lastUsed = at;
            continue;
        }
        // A link rests once the full period has passed: idle for exactly restAfter is enough, a
        // second less is not.
        if (at.secondsSince(connection->lastUsed) < toSeconds(restAfter))
            continue;
        if (connection->isPreview)
            continue;
        connection->rest();
    }
}

bool ConnectionUpkeep::checkedRecently(const ServerConnection &connection) const
{
    // A connection that was never checked, or whose check time was cleared, is due.
    if (!connection.checkedAt())
        return false;
    if (const auto it = m_checkedAt.find(connection.serverID); it != m_checkedAt.end())
        return Clock::current().uptime() - *it < restAfter;
    // Not stamped here (it rested before this model watched it): by the wall clock, where a time
    // in the future counts as due.
    const double since = Clock::current().now().secondsSince(*connection.checkedAt());
    return since >= 0 && since < toSeconds(restAfter);
}

QCoro::Task<void> ConnectionUpkeep::checkResting(QPointer<ServerConnection> link, bool force)
{
    if (!link || !link->resting())
        co_return;
    if (!force && checkedRecently(*link))
        co_return;
    QPointer<AppModel> app(&m_app);
    const double maxAge = toSeconds(restAfter);
    // The link is up only for this look. Each wait may end with the model or connection gone, or
    // with the connect having failed, so all of that is tested before going on.
    co_await link->connect(false);
    if (!app || !link || !link->state().isLinked())
        co_return;
    co_await app->usage().noteConnected(*link, *app, maxAge);
    if (!app || !link)
        co_return;
    // Asked again after the waits, because a view, chat or forward may have begun to need the link
    // meanwhile; it then stays up instead of going back to rest.
    if (!app->upkeep().linkNeeded(link->serverID))
        link->rest();
}

bool ConnectionUpkeep::linkNeeded(const QUuid &serverID)
{
    ServerConnection &connection = m_app.connection(serverID);
    // Any single reason keeps the link: someone using it, a relay connection, a chat that is
    // working or needs the person, a running forward, or the VPN.
    if (connection.users > 0)
        return true;
    if (m_app.relay().hasConnection(serverID, Clock::current().now()))
        return true;
    // Only live chats count; archived ones do not hold a link.
    for (const auto &chat : connection.sessions())
        if (chat.status == SessionStatus::working || needsYou(chat))
            return true;
    const QSet<QUuid> &on = m_app.forwardRunner().on();
    // A saved forward alone is not enough, it must be among those switched on.
    for (const auto &forward : m_app.forwards().forwards(serverID))
        if (on.contains(forward.id))
            return true;
    const TunnelController &tunnel = m_app.tunnel();
    // Every phase but off counts, so a link is not rested while the VPN is between states. It is
    // needed both as the route server and as a server the VPN serves.
    if (tunnel.phase() != TunnelController::Phase::off) {
        const TunnelWork &work = tunnel.work();
        if (work.routeServer() == serverID || work.serves(serverID))
            return true;
    }
    return false;
}
