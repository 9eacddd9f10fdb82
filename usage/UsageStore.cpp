#include "usage/UsageStore.h"

#include "core/Clock.h"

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
