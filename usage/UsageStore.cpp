#include "usage/UsageStore.h"

#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/Log.h"
#include "daemon/ServerConnection.h"
#include "daemon/wire/Versions.h"
#include "servers/ConnectionErrors.h"
#include "usage/UsageReport.h"

#include <QPointer>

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
