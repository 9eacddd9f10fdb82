/*
 * Collects token usage, plan limits and custom-provider readings from the app's servers and keeps
 * them as state, with signals that tell when it changed. A load passes from load(), which decides
 * whether one is due, through runLoad(), which repeats it on demand, to loadOnce(), which asks the
 * servers and merges their answers with what was heard before. Plans and providers are read in
 * rounds of their own, and their readings outlast a lost connection for a limited time. The
 * coroutines run interleaved, so they set their guards before waiting and check that the store
 * still exists before writing to it afterwards.
 */
#include "usage/UsageStore.h"

#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/Defaults.h"
#include "connection/ServerConnection.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/CustomProvider.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/PlanLimits.h"
#include "connection/wire/Versions.h"
#include "usage/UsageServers.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcUsage, "vantle.usage")

namespace {
const QString watchedKey = QStringLiteral("usage.watchedPlans");
const QString watchedHereKey = QStringLiteral("usage.watchedPlanChangedHere");
const QString olderWatchedKey = QStringLiteral("usage.watchedPlan");
const QString usageMinimum = QStringLiteral("0.5.0");

// Without a hello the version is unknown and the server counts as not reporting.
bool reportsUsage(const ServerConnection &connection)
{
    const auto &hello = connection.hello();
    return hello && versionAtLeast(hello->daemon.version, usageMinimum);
}

bool isConnected(const ServerConnection &connection)
{
    return connection.state().is(ServerConnection::State::Kind::connected);
}

// The stored object is taken whole or not at all: one value that is no text discards it, and the
// older single entry is read instead.
WatchedPlans loadWatched(const Defaults &defaults)
{
    if (const auto stored = defaults.objectValue(watchedKey)) {
        WatchedPlans out;
        bool texts = true;
        for (auto it = stored->begin(); it != stored->end() && texts; ++it) {
            texts = it.value().isString();
            out.insert(it.key(), it.value().toString());
        }
        if (texts)
            return out;
    }
    return watchedFromSingle(defaults.stringValue(olderWatchedKey));
}

// Tells whether the field changed, which lets callers emit a signal for real changes only.
template <typename T>
bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

// The parameters are taken by value because they live on in the coroutine while it waits, after
// the caller's own variables may have gone.
QCoro::Task<std::optional<QList<UsageRow>>> askUsage(QPointer<ServerConnection> connection, QString from, QString to)
{
    try {
        const UsageSummary summary = co_await connection->usageSummary(from, to, std::nullopt);
        co_return summary.rows;
    } catch (const TaskCancelled &) {
        // A cancel ends the whole load; it does not count as a failure of this server.
        throw;
    } catch (const std::exception &) {
        // A deadline, a lost link, an error reply or one that does not read: the server is
        // listed as failed, which the usage window words.
        co_return std::nullopt;
    }
}
} // namespace

UsageStore::UsageStore(Defaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    // The downloaded copy is preferred to the one the app carries. If neither reads, m_prices is
    // none and reports are built unpriced.
    m_prices = PriceDownload::cached();
    if (!m_prices)
        m_prices = PriceList::builtIn();
    m_watched = loadWatched(defaults);
    m_watchedChangedHere = defaults.boolValue(watchedHereKey).value_or(false);
    // Names no service, so fetchPrices returns at once until the owner sets another source.
    download.source = [] { return std::optional<PriceDownload::Source>(); };
}

// ---- Reports ----

namespace {
// When the chats of the connected servers last changed, each by its server's clock: the latest
// `updatedAt` of them all. A turn's end changes its chat.
std::optional<Date> chatsChangedAt(UsageServers &app)
{
    std::optional<Date> latest;
    for (const Server &server : app.usageServers()) {
        const ServerConnection &connection = app.usageConnection(server.id);
        if (connection.state().kind != ServerConnection::State::Kind::connected)
            continue;
        for (const SessionInfo &session : connection.sessions())
            if (!latest || session.updatedAt > *latest)
                latest = session.updatedAt;
    }
    // None when no server is connected or none of them has a chat; none compares as earlier than
    // any date.
    return latest;
}
} // namespace

QCoro::Task<void> UsageStore::load(UsagePeriod period, bool force, UsageServers &app)
{
    const Date now = Clock::current().now();
    if (!force) {
        const auto at = m_loadedAt.constFind(period);
        // A recent load is reused only if no chat has changed since. The second half compares
        // optionals: with no chats then and one now, the load goes ahead.
        if (at != m_loadedAt.constEnd() && now.secondsSince(*at) < loadEvery
            && chatsChangedAt(app) <= m_chatsChangedAt.value(period))
            co_return;
    }
    // This period is being loaded already. A forced call leaves a mark that makes the running load
    // go round once more, and several such calls leave the same single mark. Either way the caller
    // returns before that load has ended.
    if (m_loading.contains(period)) {
        if (force)
            m_loadAgain.insert(period);
        co_return;
    }
    // Entered before the first wait, so that a second call finds it.
    m_loading.insert(period);
    Q_EMIT loadingChanged();
    co_await runLoad(period, app);
}

// `app` is used again after the waits, so it has to outlive the load.
QCoro::Task<void> UsageStore::runLoad(UsagePeriod period, UsageServers &app)
{
    QPointer<UsageStore> self(this);
    m_loadAgain.remove(period);
    co_await loadOnce(period, app);
    while (self && m_loadAgain.contains(period)) {
        // Cleared before the load and not after it, so a forced call that arrives while the
        // servers answer still brings another round.
        m_loadAgain.remove(period);
        co_await loadOnce(period, app);
    }
    if (!self)
        co_return;
    // No wait lies between the loop's last test and this removal, so a forced call cannot leave a
    // mark that nobody reads.
    m_loading.remove(period);
    Q_EMIT loadingChanged();
}

QCoro::Task<void> UsageStore::loadOnce(UsagePeriod period, UsageServers &app)
{
    QPointer<UsageStore> self(this);
    // Prices come first, so that the report below is built with the newest catalogue.
    co_await fetchPrices();
    if (!self)
        co_return;
    // Noted before the servers are asked: a chat that changes while answers are on their way is
    // then later than this mark, and the next unforced load runs.
    m_chatsChangedAt.insert(period, chatsChangedAt(app));
    const auto [from, to] = usageDayRange(period, Clock::current().now());
    QList<QUuid> outdated;
    QList<QUuid> notConnected;
    QList<QUuid> failed;
    QHash<QUuid, QList<UsageRow>> answers;
    // Every server is asked at once; the store's bookkeeping waits for the last answer.
    std::vector<std::pair<QUuid, QCoro::Task<std::optional<QList<UsageRow>>>>> asks;
    for (const Server &server : app.usageServers()) {
        ServerConnection &connection = app.usageConnection(server.id);
        switch (connection.state().kind) {
        case ServerConnection::State::Kind::connected:
            if (reportsUsage(connection))
                asks.emplace_back(server.id, askUsage(&connection, from, to));
            else
                outdated.append(server.id);
            break;
        // A server without a daemon has no usage to report and appears in none of the lists.
        case ServerConnection::State::Kind::noDaemon:
            break;
        default:
            notConnected.append(server.id);
            break;
        }
    }
    // The tasks are already running, so awaiting them in turn takes about as long as the slowest
    // one.
    for (auto &[id, ask] : asks) {
        auto rows = co_await std::move(ask);
        if (rows)
            answers.insert(id, std::move(*rows));
        else
            failed.append(id);
    }
    if (!self)
        co_return;
    // The list of servers is read again, since servers may have been added or removed during the
    // waits.
    QSet<QUuid> ids;
    for (const Server &server : app.usageServers())
        ids.insert(server.id);
    MergedUsage merged = mergeHeard(answers, notConnected + failed, m_heard.value(period), from, to, ids, Clock::current().now());
    // What was heard is kept per period and goes into that period's next merge.
    m_heard.insert(period, std::move(merged.heard));
    m_reports.insert(period, UsageReport::build(merged.counted, m_prices));
    Q_EMIT reportsChanged();
    // A server whose earlier rows were kept is listed under m_kept alone, not also as unconnected
    // or failed.
    const auto withoutKept = [&](QList<QUuid> list) {
        list.removeIf([&](const QUuid &id) { return merged.kept.contains(id); });
        return list;
    };
    // These lists are shared by the periods and describe the load that finished last.
    if (assign(m_outdated, outdated))
        Q_EMIT outdatedChanged();
    if (assign(m_notConnected, withoutKept(notConnected)))
        Q_EMIT notConnectedChanged();
    if (assign(m_failed, withoutKept(failed)))
        Q_EMIT failedChanged();
    if (assign(m_kept, merged.kept))
        Q_EMIT keptChanged();
    if (assign(m_countedServers, int(merged.counted.size())))
        Q_EMIT countedServersChanged();
    qCInfo(lcUsage, "%s",
           qUtf8Printable(usageLoadLogLine(usagePeriodName(period), m_reports.value(period), m_kept,
                                           m_outdated.size() + m_notConnected.size() + m_failed.size())));
    // Stamped at the end, so the time until the next load counts from the finished report.
    m_loadedAt.insert(period, Clock::current().now());
}

QCoro::Task<bool> UsageStore::wakeServers(UsageServers &app)
{
    if (m_waking) {
        // A call during a running wake joins it: the promise is copied because m_waking is reset
        // before the others are released.
        Promise<bool> running = *m_waking;
        co_return co_await std::move(running);
    }
    QList<QPointer<ServerConnection>> resting;
    for (const Server &server : app.usageServers()) {
        ServerConnection &connection = app.usageConnection(server.id);
        if (connection.resting())
            resting.append(&connection);
    }
    // False says there was nothing to wake and no waiting was done.
    if (resting.isEmpty())
        co_return false;
    QPointer<UsageStore> self(this);
    const Promise<bool> result;
    m_waking = result;
    Q_EMIT wakingChanged();
    // The connects go on by themselves when the wait ends first.
    auto connectAll = [](QList<QPointer<ServerConnection>> links) -> QCoro::Task<void> {
        // All connects are started before the first is awaited, so the servers wake side by side.
        std::vector<QCoro::Task<void>> connects;
        for (const auto &link : links)
            if (link)
                connects.push_back(link->connect(false));
        for (auto &c : connects)
            co_await std::move(c);
    };
    try {
        co_await withDeadline(wakeFor, connectAll(resting));
    } catch (const CallTimedOut &) {
        // Waited long enough: the load counts what has come up by now.
    }
    if (self) {
        // Reset before the promise is fulfilled, so a waiter that calls again right away starts a
        // new round.
        m_waking.reset();
        Q_EMIT wakingChanged();
    }
    // Outside the check of `self`: callers that joined are released even if the store is gone.
    // True means that a wake was tried, not that every server came up.
    result.fulfil(true);
    co_return true;
}

QCoro::Task<std::optional<UsageReport>> UsageStore::chatUsage(QString chatID, ServerConnection &connection)
{
    if (!reportsUsage(connection))
        co_return std::nullopt;
    QPointer<UsageStore> self(this);
    QPointer<ServerConnection> link(&connection);
    // Copied now, because the connection may not exist after the waits.
    const QUuid serverID = connection.serverID;
    UsageSummary summary;
    try {
        // No dates are given, so the request is limited by the chat alone.
        summary = co_await link->usageSummary(std::nullopt, std::nullopt, chatID);
    } catch (const TaskCancelled &) {
        throw;
    } catch (const std::exception &) {
        // The chat's view then shows no cost.
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    co_await fetchPrices();
    if (!self)
        co_return std::nullopt;
    co_return UsageReport::build({{serverID, summary.rows}}, m_prices);
}

QCoro::Task<void> UsageStore::fetchPrices()
{
    // Nothing is asked, nor the hour started, while no service is named: one named later (the
    // person signs in) is asked at once.
    if (!download.source || !download.source())
        co_return;
    const Date now = Clock::current().now();
    if (m_pricesAt && now.secondsSince(*m_pricesAt) < pricesEvery)
        co_return;
    // Set before the wait: a second caller goes on with the present prices instead of starting
    // another download, and a download that brought nothing is not repeated until pricesEvery has
    // passed.
    m_pricesAt = now;
    QPointer<UsageStore> self(this);
    // A copy held by this coroutine, so the running download does not depend on the member, which
    // may be replaced or destroyed meanwhile.
    const PriceDownload running = download;
    auto fresh = co_await running.run(m_defaults);
    if (!self || !fresh)
        co_return;
    m_prices = std::move(fresh);
    Q_EMIT pricesChanged();
    // Reports already built keep their rows and are priced anew, without asking any server.
    for (auto it = m_reports.begin(); it != m_reports.end(); ++it)
        it->price(m_prices);
    if (!m_reports.isEmpty())
        Q_EMIT reportsChanged();
}

// ---- Plans ----

namespace {
struct PlanRead {
    QUuid serverID;
    QString planID;
    QString name;
    // None means the read failed; an empty list means the server answered without limits.
    std::optional<QList<PlanLimit>> limits;
};

// Gets `read` with its ids filled in and hands it back, adding the limits if the call succeeded,
// so the caller can tell which plan a failure belongs to.
QCoro::Task<PlanRead> readLimits(QPointer<ServerConnection> connection, QString agent, PlanRead read)
{
    try {
        const PlanLimits reply = co_await connection->sideCall<PlanLimits>(
            QString::fromLatin1(DaemonMethods::AgentsLimits::name), DaemonMethods::AgentParams{agent}, UsageStore::plansDeadline);
        read.limits = reply.limits;
    } catch (const TaskCancelled &) {
        throw;
    } catch (const std::exception &) {
        // Any failure keeps the previous reading of this plan.
    }
    co_return read;
}

// Limits with neither window are left out of the stored reports.
bool hasWindow(const PlanLimit &limit)
{
    return limit.primary || limit.secondary;
}
} // namespace

QCoro::Task<void> UsageStore::refreshPlans(UsageServers &app, bool force, std::optional<QUuid> only)
{
    const Date started = Clock::current().now();
    if (!force && m_limitsAt && started.secondsSince(*m_limitsAt) < plansEvery)
        co_return;
    // A round for one server does not count as the general one, so the next full refresh is not
    // delayed by it.
    if (!only)
        m_limitsAt = started;
    QPointer<UsageStore> self(this);
    std::vector<QCoro::Task<PlanRead>> reads;
    for (const Server &server : app.usageServers()) {
        if (only && server.id != *only)
            continue;
        ServerConnection &connection = app.usageConnection(server.id);
        if (!isConnected(connection))
            continue;
        // The time from which this server's readings age; see the removal below.
        m_connectedAt.insert(server.id, Clock::current().now());
        QSet<QString> signedIn;
        for (const AgentInfo &agent : connection.agents())
            if (agent.plan && agent.plan->signedIn)
                signedIn.insert(agent.plan->id);
        // On a connected server, readings of plans no longer signed in go at once. A server out of
        // reach keeps its own, since its sign-ins cannot be checked.
        if (auto kept = m_planReports.find(server.id); kept != m_planReports.end())
            kept->removeIf([&](const auto &entry) { return !signedIn.contains(entry.key()); });
        for (const AgentInfo &agent : connection.agents()) {
            if (!agent.plan || !agent.plan->signedIn || !agent.plan->limits.value_or(false))
                continue;
            m_knownPlans.insert(agent.plan->id, agent.plan->name);
            reads.push_back(readLimits(&connection, agent.id, PlanRead{server.id, agent.plan->id, agent.plan->name, {}}));
        }
    }
    QList<PlanRead> results;
    for (auto &read : reads)
        results.append(co_await std::move(read));
    if (!self)
        co_return;
    for (const PlanRead &read : std::as_const(results)) {
        // A failed read leaves the previous report in place, whereas an answer without usable
        // limits replaces it with an empty one.
        if (!read.limits)
            continue;
        QList<PlanLimit> kept;
        for (const PlanLimit &limit : *read.limits)
            if (hasWindow(limit))
                kept.append(limit);
        m_planReports[read.serverID].insert(read.planID, PlanReport{read.serverID, read.planID, read.name, kept});
    }
    const Date now = Clock::current().now();
    QSet<QUuid> ids;
    for (const Server &server : app.usageServers())
        ids.insert(server.id);
    // A reading lives while its server is still listed and was seen connected less than
    // readingsLast ago.
    m_planReports.removeIf([&](const auto &entry) {
        const auto seen = m_connectedAt.constFind(entry.key());
        return !ids.contains(entry.key()) || seen == m_connectedAt.constEnd() || now.secondsSince(*seen) >= readingsLast;
    });
    QSet<QString> planIDs;
    for (const auto &reports : std::as_const(m_planReports))
        for (auto it = reports.begin(); it != reports.end(); ++it)
            planIDs.insert(it.key());
    // Plans asked in this round count even if the read failed, so a signed-in plan stays known
    // before its first reading arrives.
    for (const PlanRead &read : std::as_const(results))
        planIDs.insert(read.planID);
    m_knownPlans.removeIf([&](const auto &entry) { return !planIDs.contains(entry.key()); });

    // The servers whose readings are shown at present, handed to the grouping along with the new
    // ones.
    QSet<QUuid> previous;
    for (const PlanUsage &plan : std::as_const(m_plans))
        if (plan.serverID)
            previous.insert(*plan.serverID);
    // Collected in the user's server order and by plan id within a server, so equal input gives
    // the grouping an equal sequence.
    QList<PlanReport> readings;
    for (const Server &server : app.usageServers())
        if (const auto reports = m_planReports.constFind(server.id); reports != m_planReports.constEnd())
            for (const PlanReport &report : *reports) // QMap: by plan id
                readings.append(report);
    const double nowUnix = now.unixSeconds();
    const PlanGrouping grouping = groupPlanReadings(readings, previous, nowUnix);
    QMap<QString, QList<QUuid>> quiet;
    for (const PlanReport &stale : grouping.stale)
        quiet[stale.planID].append(stale.serverID);
    // Must precede the plans, whose entries are built from m_quiet.
    if (assign(m_quiet, quiet))
        Q_EMIT quietChanged();
    if (assign(m_plans, planUsagesOf(grouping, m_knownPlans, m_quiet, nowUnix)))
        Q_EMIT plansChanged();
    logPlans(grouping, app);
}

void UsageStore::logPlans(const PlanGrouping &grouping, UsageServers &app)
{
    QHash<QUuid, QString> names;
    for (const Server &server : app.usageServers())
        names.insert(server.id, server.name);
    // Averages the secondary window of each plan's first limit, leaving out plans without one:
    // 42.4 and 61 give 51.7, logged as "52% of 2".
    double sum = 0;
    int counted = 0;
    for (const PlanUsage &plan : std::as_const(m_plans))
        if (!plan.limits.isEmpty() && plan.limits[0].secondary) {
            sum += plan.limits[0].secondary->usedPercent;
            ++counted;
        }
    const QString average = counted
        ? QString::number(qint64(std::round(sum / counted))) + QStringLiteral("% of ") + QString::number(counted)
        : QStringLiteral("none");
    const QString watchedCount = m_watched.isEmpty() ? QString() : QStringLiteral(", %1 watched").arg(m_watched.size());
    QStringList accounts;
    for (const PlanAccount &account : grouping.accounts) {
        QStringList serverNames;
        for (const QUuid &server : account.servers)
            if (names.contains(server))
                serverNames.append(names.value(server));
        const PlanReport &r = account.report;
        // -1 stands for an account without a weekly figure.
        const double week = !r.limits.isEmpty() && r.limits[0].secondary ? r.limits[0].secondary->usedPercent : -1.0;
        QString weekText = QString::number(week, 'g', 17);
        // Whole numbers get a decimal, so 45 is logged as "45.0".
        if (!weekText.contains(QLatin1Char('.')) && !weekText.contains(QLatin1Char('e')))
            weekText += QStringLiteral(".0");
        const auto seen = r.lastSeen();
        accounts.append(account.planID
                        + (account.key.startsWith(QLatin1String("server:")) ? QStringLiteral(" unsaid, by reset")
                                                                            : QStringLiteral(" an account"))
                        + QStringLiteral(" on ") + serverNames.join(QStringLiteral(", ")) + QStringLiteral(": week ") + weekText
                        + QStringLiteral("% from ") + names.value(r.serverID, QStringLiteral("?")) + QStringLiteral(", seen ")
                        + (seen ? QString::number(qint64(*seen)) : QStringLiteral("never"))
                        + (m_watched.value(account.planID) == account.id() ? QStringLiteral(" WATCHED") : QString()));
    }
    qCInfo(lcUsage, "plans: average %s%s, %lld not reporting yet; [%s]", qUtf8Printable(average), qUtf8Printable(watchedCount),
           qlonglong(grouping.stale.size()), qUtf8Printable(accounts.join(QStringLiteral("; "))));
}

QCoro::Task<void> UsageStore::noteConnected(ServerConnection &connection, UsageServers &app, double interval)
{
    if (!isConnected(connection))
        co_return;
    const QUuid id = connection.serverID;
    const Date now = Clock::current().now();
    // Noted before the interval is checked, so even a call that reads nothing keeps the server's
    // readings from expiring.
    m_connectedAt.insert(id, now);
    if (const auto checked = m_checkedReadAt.constFind(id);
        checked != m_checkedReadAt.constEnd() && now.secondsSince(*checked) < interval)
        co_return;
    // Set ahead of the waits, so overlapping calls for the same server stop at the check above.
    m_checkedReadAt.insert(id, now);
    QPointer<UsageStore> self(this);
    // Forced, because the interval given here takes the place of plansEvery.
    co_await refreshPlans(app, true, id);
    if (!self)
        co_return;
    co_await refreshProviderUsage(app, id);
}

bool UsageStore::hasPlanInfo() const
{
    return !PlanChoice::bars(m_plans, m_watched).isEmpty() || !m_providerBars.isEmpty();
}

// ---- Watched plans ----

void UsageStore::setWatched(const std::optional<QString> &entry, const QString &service)
{
    const auto current = m_watched.constFind(service);
    const bool had = current != m_watched.constEnd();
    // Choosing what is already chosen does nothing: no signal, no save, and no mark of a local
    // change.
    if ((!had && !entry) || (had && entry && *current == *entry))
        return;
    if (entry)
        m_watched.insert(service, *entry);
    else
        m_watched.remove(service);
    Q_EMIT watchedChanged();
    m_watchedChangedHere = true;
    // Saved before the callback runs, so whatever it triggers finds the stored choice up to date.
    saveWatched();
    if (onWatchedChange)
        onWatchedChange();
}

// The choice and its flag are written together, and the constructor reads both back; a local
// change thus still outranks a synced one after a restart.
void UsageStore::saveWatched()
{
    QJsonObject stored;
    for (auto it = m_watched.begin(); it != m_watched.end(); ++it)
        stored.insert(it.key(), it.value());
    m_defaults.setValue(watchedKey, stored);
    m_defaults.setBool(watchedHereKey, m_watchedChangedHere);
}

// While nothing was changed here, the synced choice is passed on as it is, or else the older
// single one. After a local change, or with neither present, the store's own choice is given.
SyncedWatchedPlans UsageStore::watchedForSync(const std::optional<SyncedWatchedPlans> &synced,
                                              const std::optional<QString> &older) const
{
    if (!m_watchedChangedHere && synced)
        return *synced;
    if (!m_watchedChangedHere && older) {
        const WatchedPlans single = watchedFromSingle(older);
        return {watchedAccount(QStringLiteral("claude"), single), watchedAccount(QStringLiteral("chatgpt"), single)};
    }
    return {watchedAccount(QStringLiteral("claude"), m_watched), watchedAccount(QStringLiteral("chatgpt"), m_watched)};
}

void UsageStore::applySyncedWatched(const SyncedWatchedPlans &value)
{
    if (assign(m_watched, value.watched()))
        Q_EMIT watchedChanged();
    // Cleared even if the value was the same: the synced choice leads again until the next
    // setWatched. onWatchedChange is not called, so applying a synced value does not report itself
    // as a local change.
    m_watchedChangedHere = false;
    saveWatched();
}

// ---- Custom providers ----

namespace {
// One server's read: no host (no agent names a provider); a host without an outcome (the read
// failed); an outcome without usage (not asked, or no report); an outcome with a report.
struct ProviderRead {
    QUuid serverID;
    std::optional<QString> host;
    std::optional<std::optional<ProviderUsage>> outcome;
};

// The first agent that names a provider speaks for its whole server.
std::optional<AgentProviderInfo> firstProvider(const QList<AgentInfo> &agents)
{
    for (const auto &agent : agents)
        if (agent.provider)
            return agent.provider;
    return std::nullopt;
}

QCoro::Task<ProviderRead> readProviderUsage(QPointer<ServerConnection> connection, QUuid id, QString host)
{
    try {
        co_await connection->getProvider();
        // The connection may have gone during the first call; that counts as a failed read.
        if (!connection)
            co_return ProviderRead{id, host, std::nullopt};
        const auto usage = co_await connection->providerUsage();
        co_return ProviderRead{id, host, std::optional<std::optional<ProviderUsage>>(usage)};
    } catch (const TaskCancelled &) {
        throw;
    } catch (const std::exception &) {
        // Marked failed; the reading stays.
        co_return ProviderRead{id, host, std::nullopt};
    }
}
} // namespace

QCoro::Task<void> UsageStore::refreshProviderUsage(UsageServers &app, std::optional<QUuid> only)
{
    QPointer<UsageStore> self(this);
    QSet<QUuid> failed;
    // A round for one server keeps the failure marks of the others and clears just its own; a full
    // round starts with none.
    if (only) {
        failed = m_providerFailed;
        failed.remove(*only);
    }
    QList<ProviderRead> ready;
    std::vector<QCoro::Task<ProviderRead>> reads;
    for (const Server &server : app.usageServers()) {
        if (only && server.id != *only)
            continue;
        ServerConnection &connection = app.usageConnection(server.id);
        const auto provider = firstProvider(connection.agents());
        if (!provider)
            ready.append(ProviderRead{server.id, std::nullopt, std::nullopt});
        else if (isConnected(connection))
            reads.push_back(readProviderUsage(&connection, server.id, provider->host));
        else {
            // Not asked, so there is no usage, but marked failed as well; that mark stops the loop
            // below from taking the empty outcome for "no report" and dropping the reading.
            ready.append(ProviderRead{server.id, provider->host, std::optional<std::optional<ProviderUsage>>(std::nullopt)});
            failed.insert(server.id);
        }
    }
    for (auto &read : reads)
        ready.append(co_await std::move(read));
    if (!self)
        co_return;
    const Date now = Clock::current().now();
    for (const ProviderRead &read : std::as_const(ready)) {
        // The cases go from outside in: no provider drops the reading, no outcome keeps it and
        // marks a failure, an outcome without usage drops it unless marked failed, and a report
        // replaces it.
        if (!read.host) {
            m_providerUsage.remove(read.serverID);
        } else if (!read.outcome) {
            failed.insert(read.serverID);
        } else if (!*read.outcome) {
            if (!failed.contains(read.serverID))
                m_providerUsage.remove(read.serverID);
        } else {
            // Looked up again after the waits, as the agents and the provider's state may have
            // changed since the read began.
            ServerConnection &connection = app.usageConnection(read.serverID);
            const auto named = firstProvider(connection.agents());
            const CustomProviderState &state = connection.customProvider();
            const std::optional<QString> keyHint = state.kind == CustomProviderState::Kind::on && state.provider
                ? std::optional<QString>(state.provider->keyHint)
                : std::nullopt;
            m_providerUsage.insert(read.serverID,
                                   ProviderReading{*read.host, named ? named->name : std::nullopt, keyHint, **read.outcome, now});
        }
    }
    QSet<QUuid> ids;
    for (const Server &server : app.usageServers()) {
        ids.insert(server.id);
        if (isConnected(app.usageConnection(server.id)))
            m_connectedAt.insert(server.id, now);
    }
    // Provider readings expire by the same rule as plan reports.
    m_providerUsage.removeIf([&](const auto &entry) {
        const auto seen = m_connectedAt.constFind(entry.key());
        return !ids.contains(entry.key()) || seen == m_connectedAt.constEnd() || now.secondsSince(*seen) >= readingsLast;
    });
    m_providerFailed = failed;
    // Built after the marks and the removals, so the bars reflect both; the clock is passed in
    // too, so they may differ although no reading did.
    auto bars = makeProviderBars(m_providerUsage, m_providerFailed, now);
    if (bars != m_providerBars) {
        m_providerBars = std::move(bars);
        Q_EMIT providerBarsChanged();
    }
}
