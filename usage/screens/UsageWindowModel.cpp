/*
 * Turns the usage store, the saved servers and their chats into one map of screen data for QML.
 * setApp wires the signals, follow() rewires those of the server connections when the list of
 * servers changes, and both lead to read(), which builds the whole screen anew from a snapshot.
 * Loading runs beside that: load() and refresh() start a coroutine that works on the store, and
 * its results reach the screen through the store's change signals. A pinned sample replaces the
 * snapshot but does not stop the loading.
 */
#include "usage/screens/UsageWindowModel.h"

#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "core/Clock.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "usage/UsageStore.h"

#include <QCoreApplication>

namespace {

// The app is held weakly, since it may be destroyed while the coroutine waits. After each wait
// that has a step behind it, the cancel flag and the pointer are checked again before `store`, a
// reference reached through the app, is used.
QCoro::Task<void> runLoad(QPointer<AppModel> app, UsagePeriod period, bool refresh, TaskHandle task)
{
    if (!app)
        co_return;
    UsageStore &store = app->usage();
    const bool woke = co_await store.wakeServers(*app);
    // A plain load becomes a forced one when wakeServers reports true, for the report and the
    // plans alike.
    const bool force = refresh || woke;
    if (task.isCancelled() || !app)
        co_return;
    co_await store.load(period, force, *app);
    if (task.isCancelled() || !app)
        co_return;
    co_await store.refreshPlans(*app, force);
    if (task.isCancelled() || !app)
        co_return;
    co_await store.refreshProviderUsage(*app);
}

} // namespace

bool turnsStillRunning(AppModel &app)
{
    for (const Server &server : app.store().servers()) {
        const ServerConnection &connection = app.connection(server.id);
        // Sessions of a server that is not connected do not count, whatever status they hold.
        if (connection.state().kind != ServerConnection::State::Kind::connected)
            continue;
        for (const SessionInfo &session : connection.sessions())
            if (session.status == SessionStatus::working || session.status == SessionStatus::needsApproval)
                return true;
    }
    return false;
}

UsageWindowModel::UsageWindowModel(QObject *parent) : QObject(parent)
{
    // Gives QML a screen to read before any app is set.
    read();
}

UsageWindowModel::~UsageWindowModel() = default;

void UsageWindowModel::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    // Without this, changes in the former app would go on triggering reads here.
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_app = app;
    if (app) {
        UsageStore *store = &app->usage();
        // Whatever snapshot() takes from the store needs its signal in this list, or the screen
        // goes stale.
        for (const auto signal : {&UsageStore::reportsChanged, &UsageStore::outdatedChanged, &UsageStore::notConnectedChanged,
                                  &UsageStore::failedChanged, &UsageStore::keptChanged, &UsageStore::wakingChanged,
                                  &UsageStore::plansChanged, &UsageStore::quietChanged, &UsageStore::watchedChanged,
                                  &UsageStore::providerBarsChanged, &UsageStore::pricesChanged})
            m_links << connect(store, signal, this, &UsageWindowModel::read);
        // Goes to follow() rather than read(), because a new server's connection has to be linked
        // too.
        m_links << connect(&app->store(), &ServerStore::serversChanged, this, &UsageWindowModel::follow);
        m_links << connect(&app->keys(), &ApiKeyLibrary::keysChanged, this, &UsageWindowModel::read);
    }
    Q_EMIT appChanged();
    follow();
    load();
}

void UsageWindowModel::follow()
{
    // Links are made anew for every server; keeping the old ones would run read() twice per change
    // for a server that stays.
    for (const auto &link : std::as_const(m_connectionLinks))
        disconnect(link);
    m_connectionLinks.clear();
    if (m_app)
        for (const Server &server : m_app->store().servers()) {
            ServerConnection *connection = &m_app->connection(server.id);
            m_connectionLinks << connect(connection, &ServerConnection::stateChanged, this, &UsageWindowModel::read);
            m_connectionLinks << connect(connection, &ServerConnection::sessionsChanged, this, &UsageWindowModel::read);
        }
    read();
}

void UsageWindowModel::setPeriodIndex(int index)
{
    // The index is compared with the enum's value and also used as a position, so allUsagePeriods
    // must list the periods in enum order.
    if (index < 0 || index >= int(allUsagePeriods.size()) || index == int(m_period))
        return;
    m_period = allUsagePeriods[size_t(index)];
    Q_EMIT periodChanged();
    // Shows what the store already holds for the new period while the load runs.
    read();
    load();
}

QStringList UsageWindowModel::periodTitles() const
{
    return {QCoreApplication::translate("Usage", "This Month"), QCoreApplication::translate("Usage", "Last Month"),
            QCoreApplication::translate("Usage", "Last 7 Days")};
}

void UsageWindowModel::load()
{
    if (!m_app)
        return;
    QPointer<AppModel> app(m_app);
    const UsagePeriod period = m_period;
    // Three keys per generation keep every pair apart: Last Month in generation 2 is 1 + 3 * 2 =
    // 7.
    m_load.restart(int(period) + 3 * m_generation, "loading the usage window",
                   [app, period](TaskHandle task) { return runLoad(app, period, false, task); });
}

void UsageWindowModel::refresh()
{
    if (!m_app)
        return;
    // Changes the key although the period stays the same: This Month goes from 0 to 3 on the first
    // refresh.
    ++m_generation;
    QPointer<AppModel> app(m_app);
    const UsagePeriod period = m_period;
    m_load.restart(int(period) + 3 * m_generation, "refreshing the usage window",
                   [app, period](TaskHandle task) { return runLoad(app, period, true, task); });
}

void UsageWindowModel::toggleWatched(const QString &service, const QString &watchKey, bool watched)
{
    if (!m_app)
        return;
    // The flag stands for the row's state before the toggle: true passes no key, false passes the
    // row's own.
    m_app->usage().setWatched(watched ? std::nullopt : std::optional(watchKey), service);
}

void UsageWindowModel::openLine(const QString &serverID, const QString &sessionID)
{
    if (!serverID.isEmpty() && !sessionID.isEmpty())
        Q_EMIT openChat(serverID, sessionID);
}

UsageSnapshot UsageWindowModel::snapshot() const
{
    UsageSnapshot s;
    if (!m_app)
        return s;
    UsageStore &store = m_app->usage();
    if (store.reports().contains(m_period))
        s.report = store.reports().value(m_period);
    // For a repeated id the first server's name is kept.
    for (const Server &server : m_app->store().servers())
        if (!s.names.contains(server.id))
            s.names.insert(server.id, server.name);
    s.plans = store.plans();
    s.quiet = store.quiet();
    s.watched = store.watched();
    s.providerBars = store.providerBars();
    s.outdated = store.outdated();
    s.notConnected = store.notConnected();
    s.failed = store.failed();
    s.kept = store.kept();
    s.waking = store.waking();
    s.turnsRunning = turnsStillRunning(*m_app);
    // The label lookup is stored in the snapshot and may outlive the app, so it holds a weak
    // pointer and gives no label once the app is gone.
    QPointer<AppModel> app(m_app);
    s.keyLabel = [app](const QString &fingerprint) -> std::optional<QString> {
        if (!app)
            return std::nullopt;
        const auto key = app->keys().key(fingerprint);
        return key ? std::optional(key->label) : std::nullopt;
    };
    if (store.prices())
        s.priceSource = store.prices()->source;
    return s;
}

void UsageWindowModel::pin(UsageSnapshot sample)
{
    m_pinned = std::move(sample);
    read();
}

void UsageWindowModel::read()
{
    m_screen = usageScreen(m_pinned ? *m_pinned : snapshot(), Clock::current().now());
    Q_EMIT screenChanged();
}
