#include "usage/UsageStore.h"

#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/Log.h"
#include "daemon/ServerConnection.h"
#include "daemon/wire/AgentInfo.h"
#include "daemon/wire/CustomProvider.h"
#include "daemon/wire/Versions.h"
#include "servers/ConnectionErrors.h"
#include "usage/UsageReport.h"

#include <QPointer>

#include <vector>

std::optional<QString> watchedAccount(const QString &service, const QStringList &watched)
{
    const QString prefix = service + QLatin1Char('/');
    for (const auto &entry : watched)
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    return std::nullopt;
}

bool UsageStore::store(const QStringList &watched)
{
    if (watched == m_watched)
        return false;
    m_watched = watched;
    Q_EMIT watchedPlansChanged();
    return true;
}

void UsageStore::setWatchedPlans(const QStringList &watched)
{
    if (store(watched) && onWatchedChange)
        onWatchedChange();
}

void UsageStore::applySyncedWatchedPlans(const QStringList &watched)
{
    store(watched);
}

QCoro::Task<void> UsageStore::noteConnected(QUuid serverID, double)
{
    m_connectedAt.insert(serverID, Clock::current().now());
    co_return;
}

QCoro::Task<std::optional<UsageReport>> UsageStore::chatUsage(QString chatID, ServerConnection &connection)
{
    const auto &hello = connection.hello();
    if (!hello || !versionAtLeast(hello->daemon.version, QStringLiteral("0.5.0")))
        co_return std::nullopt;
    QPointer<ServerConnection> link(&connection);
    try {
        const std::optional<QString> noDay;
        const std::optional<QString> chat = chatID;
        const UsageSummary summary = co_await withDeadline(seconds(20), link->usageSummary(noDay, noDay, chat));
        co_return UsageReport::fromRows(summary.rows);
    } catch (...) {
        qCInfo(lcApp, "a chat's usage summary failed: %s", qUtf8Printable(describeConnectionError(std::current_exception())));
    }
    co_return std::nullopt;
}

namespace {
// What one server's provider-usage read came to.
struct ProviderOutcome {
    enum class Kind { drop, stale, replace };
    QUuid serverID;
    Kind kind = Kind::drop;
    std::optional<ProviderReading> reading;
};

std::optional<AgentProviderInfo> firstProvider(const QList<AgentInfo> &agents)
{
    for (const auto &agent : agents)
        if (agent.provider)
            return agent.provider;
    return std::nullopt;
}

QCoro::Task<ProviderOutcome> readProviderUsage(QPointer<ServerConnection> connection)
{
    using Kind = ProviderOutcome::Kind;
    const QUuid id = connection->serverID;
    const auto provider = firstProvider(connection->agents());
    if (!provider)
        co_return ProviderOutcome{id, Kind::drop, std::nullopt};
    if (!connection->state().is(ServerConnection::State::Kind::connected))
        co_return ProviderOutcome{id, Kind::stale, std::nullopt};
    std::optional<ProviderUsage> report;
    try {
        co_await connection->getProvider();
        if (!connection)
            co_return ProviderOutcome{id, Kind::stale, std::nullopt};
        report = co_await connection->providerUsage();
    } catch (...) {
        qCInfo(lcApp, "reading a custom provider's usage failed: %s",
               qUtf8Printable(describeConnectionError(std::current_exception())));
        co_return ProviderOutcome{id, Kind::stale, std::nullopt};
    }
    if (!connection)
        co_return ProviderOutcome{id, Kind::stale, std::nullopt};
    if (!report)
        co_return ProviderOutcome{id, Kind::drop, std::nullopt};
    const auto named = firstProvider(connection->agents());
    const CustomProviderState &state = connection->customProvider();
    ProviderReading reading{provider->host, named ? named->name : std::nullopt,
                            state.kind == CustomProviderState::Kind::on ? std::optional<QString>(state.provider->keyHint)
                                                                         : std::nullopt,
                            *report, Clock::current().now()};
    co_return ProviderOutcome{id, Kind::replace, reading};
}
} // namespace

QCoro::Task<void> UsageStore::refreshProviderUsage(QList<QPointer<ServerConnection>> connections)
{
    QPointer<UsageStore> self(this);
    // Every server's read starts at once; their outcomes are applied as they are collected.
    std::vector<QCoro::Task<ProviderOutcome>> reads;
    for (const auto &connection : connections)
        if (connection)
            reads.push_back(readProviderUsage(connection));
    QList<ProviderOutcome> outcomes;
    for (auto &read : reads)
        outcomes.append(co_await std::move(read));
    if (!self)
        co_return;
    QSet<QUuid> failed = m_providerFailed;
    for (const auto &outcome : std::as_const(outcomes)) {
        failed.remove(outcome.serverID);
        switch (outcome.kind) {
        case ProviderOutcome::Kind::drop:
            m_providerUsage.remove(outcome.serverID);
            break;
        case ProviderOutcome::Kind::stale:
            failed.insert(outcome.serverID);
            break;
        case ProviderOutcome::Kind::replace:
            m_providerUsage.insert(outcome.serverID, *outcome.reading);
            break;
        }
    }
    m_providerFailed = failed;
    auto bars = makeProviderBars(m_providerUsage, m_providerFailed, Clock::current().now());
    if (bars != m_providerBars) {
        m_providerBars = std::move(bars);
        Q_EMIT providerBarsChanged();
    }
}
