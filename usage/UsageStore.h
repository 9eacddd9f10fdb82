#pragma once

// UsageStore: the app's one model of usage and costs, on the main thread. It loads each period's
// usage rows from every server's daemon ("usage.summary"), keeps what each server last answered so
// that a resting server still counts, prices the rows with the price catalogue (kept fresh from
// the service), reads the provider plans' limits ("agents.limits") and custom-provider usage, and
// keeps the plan account the user watches per service.

#include "agents/ProviderBars.h"
#include "core/Async.h"
#include "core/Date.h"
#include "usage/HeardUsage.h"
#include "usage/PlanChoice.h"
#include "usage/PlanUsage.h"
#include "usage/PriceDownload.h"
#include "usage/PriceList.h"
#include "usage/UsagePeriod.h"
#include "usage/UsageReport.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Defaults;
class ServerConnection;
class UsageServers;

class UsageStore : public QObject {
    Q_OBJECT
public:
    // Sets `prices` from the cached catalogue, else the built-in one, and the watched plans from
    // the user defaults.
    explicit UsageStore(Defaults &defaults, QObject *parent = nullptr);

    static constexpr double loadEvery = 60;       // seconds between loads of a period, unless forced
    static constexpr double pricesEvery = 3600;   // seconds between price downloads
    static constexpr double plansEvery = 300;     // seconds between plan refreshes, unless forced
    static constexpr double readingsLast = 86400; // a server's readings outlive its last connection by a day
    static inline const Duration plansDeadline = seconds(45);

    // ---- Reports (observed) ----
    const std::optional<PriceList> &prices() const { return m_prices; }
    const QHash<UsagePeriod, UsageReport> &reports() const { return m_reports; }
    const QSet<UsagePeriod> &loading() const { return m_loading; }
    const QList<QUuid> &outdated() const { return m_outdated; }
    const QList<QUuid> &notConnected() const { return m_notConnected; }
    const QList<QUuid> &failed() const { return m_failed; }
    int countedServers() const { return m_countedServers; }
    const QHash<QUuid, Date> &kept() const { return m_kept; }
    bool waking() const { return m_waking.has_value(); }

    // Loads the period's report from every server, unless it was loaded within the minute and no
    // chat of a connected server changed since (not forced), or is loading (a forced load asked
    // meanwhile runs once more afterwards).
    QCoro::Task<void> load(UsagePeriod period, bool force, UsageServers &app);
    // Wakes the resting connections and waits for them at most `wakeFor`; true when some rested.
    QCoro::Task<bool> wakeServers(UsageServers &app);
    Duration wakeFor = seconds(10);
    // One chat's priced usage; none when the daemon cannot report usage or the request fails.
    QCoro::Task<std::optional<UsageReport>> chatUsage(QString chatID, ServerConnection &connection);

    // The catalogue download, at most once an hour; a new catalogue reprices every report.
    QCoro::Task<void> fetchPrices();
    PriceDownload download;

    // ---- Plans (observed: plans, quiet) ----
    const QList<PlanUsage> &plans() const { return m_plans; }
    const QMap<QString, QList<QUuid>> &quiet() const { return m_quiet; }
    const QHash<QUuid, QMap<QString, PlanReport>> &planReports() const { return m_planReports; }
    // Re-reads the plan limits of every connected server (or of `only`), at most every five
    // minutes unless forced, and groups all kept readings into plan accounts.
    QCoro::Task<void> refreshPlans(UsageServers &app, bool force, std::optional<QUuid> only = std::nullopt);
    // A server came up: notes when, and re-reads its plans and provider usage unless they were
    // read within `interval` seconds.
    QCoro::Task<void> noteConnected(ServerConnection &connection, UsageServers &app, double interval);
    const QHash<QUuid, Date> &connectedAt() const { return m_connectedAt; }
    // Whether there is anything to show of plans: a bar or a provider bar.
    bool hasPlanInfo() const;

    // ---- Watched plans (observed: watched) ----
    const WatchedPlans &watched() const { return m_watched; }
    bool watchedChangedHere() const { return m_watchedChangedHere; }
    // The user's change: watch `entry` for `service` (none: stop watching).
    void setWatched(const std::optional<QString> &entry, const QString &service);
    // The value a sync step settles on, from the account's setting (or its older form).
    SyncedWatchedPlans watchedForSync(const std::optional<SyncedWatchedPlans> &synced, const std::optional<QString> &older) const;
    // A sync step settled `value` with the account.
    void applySyncedWatched(const SyncedWatchedPlans &value);
    // Called after the user changed the watched plans; set by the app model.
    std::function<void()> onWatchedChange = [] {};

    // ---- Custom providers (observed: providerBars) ----
    const ProviderReadings &providerUsage() const { return m_providerUsage; }
    const QSet<QUuid> &providerFailed() const { return m_providerFailed; }
    const QList<ProviderBar> &providerBars() const { return m_providerBars; }
    // Re-reads the custom-provider usage of every server (or of `only`) and makes the bars again.
    QCoro::Task<void> refreshProviderUsage(UsageServers &app, std::optional<QUuid> only = std::nullopt);

Q_SIGNALS:
    void pricesChanged();
    void reportsChanged();
    void loadingChanged();
    void outdatedChanged();
    void notConnectedChanged();
    void failedChanged();
    void countedServersChanged();
    void keptChanged();
    void wakingChanged();
    void plansChanged();
    void quietChanged();
    void watchedChanged();
    void providerBarsChanged();

private:
    QCoro::Task<void> runLoad(UsagePeriod period, UsageServers &app);
    QCoro::Task<void> loadOnce(UsagePeriod period, UsageServers &app);
    void saveWatched();
    void logPlans(const PlanGrouping &grouping, UsageServers &app);

    Defaults &m_defaults;
    std::optional<PriceList> m_prices;
    QHash<UsagePeriod, UsageReport> m_reports;
    QSet<UsagePeriod> m_loading;
    QList<QUuid> m_outdated;
    QList<QUuid> m_notConnected;
    QList<QUuid> m_failed;
    int m_countedServers = 0;
    QHash<QUuid, Date> m_kept;
    QHash<UsagePeriod, HeardRows> m_heard;
    QHash<UsagePeriod, Date> m_loadedAt;
    // The latest change of a connected server's chats (by its own clock) as each period's last load
    // began: a turn ended since may have added usage that load did not see.
    QHash<UsagePeriod, std::optional<Date>> m_chatsChangedAt;
    QSet<UsagePeriod> m_loadAgain;
    std::optional<Promise<bool>> m_waking;
    std::optional<Date> m_pricesAt;

    QHash<QUuid, Date> m_connectedAt;
    QHash<QUuid, Date> m_checkedReadAt;
    QList<PlanUsage> m_plans;
    QMap<QString, QList<QUuid>> m_quiet;
    QHash<QUuid, QMap<QString, PlanReport>> m_planReports;
    QMap<QString, QString> m_knownPlans;
    std::optional<Date> m_limitsAt;

    WatchedPlans m_watched;
    bool m_watchedChangedHere = false;

    ProviderReadings m_providerUsage;
    QSet<QUuid> m_providerFailed;
    QList<ProviderBar> m_providerBars;
};
