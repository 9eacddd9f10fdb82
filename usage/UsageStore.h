#pragma once

// The usage settings the app model syncs: the provider plans the user watches, one entry per
// service ("claude/<account>", "chatgpt/<account>"). A change made on this device is reported
// through onWatchedChange. Also each server's latest custom-provider usage report, in memory only,
// and the bars made from them.

#include "agents/ProviderBars.h"
#include "core/Date.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ServerConnection;
struct UsageReport;

// The account part of the watched entry of a service ("<service>/<account>"); none when the
// service has none.
std::optional<QString> watchedAccount(const QString &service, const QStringList &watched);

class UsageStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // (watchedPlans, watchedPlansChanged)
    const QStringList &watchedPlans() const { return m_watched; }
    // The user changed the watched plans here: stores them and reports the change.
    void setWatchedPlans(const QStringList &watched);
    // The plans from the account: stored without a report.
    void applySyncedWatchedPlans(const QStringList &watched);

    // Set by the app model.
    std::function<void()> onWatchedChange;

    // A server's link came up: records when, and refreshes its plan readings unless they are
    // younger than `maxAge` seconds. No plan readings are taken yet.
    QCoro::Task<void> noteConnected(QUuid serverID, double maxAge);
    // When each server's link last came up.
    const QHash<QUuid, Date> &connectedAt() const { return m_connectedAt; }

    // One chat's priced usage: "usage.summary" for the chat under a 20 s deadline. None when the
    // daemon has not greeted, is older than 0.5.0, or the request fails.
    QCoro::Task<std::optional<UsageReport>> chatUsage(QString chatID, ServerConnection &connection);

    // Per server, the latest custom-provider usage report; the servers whose reading is out of date
    // because the last attempt failed or could not be made; the bars made from both
    // (providerBars, providerBarsChanged).
    const ProviderReadings &providerUsage() const { return m_providerUsage; }
    const QSet<QUuid> &providerFailed() const { return m_providerFailed; }
    const QList<ProviderBar> &providerBars() const { return m_providerBars; }
    // Reads the custom-provider usage of the given servers side by side: a server whose agents go
    // through no provider loses its reading; a connected one is asked (its provider state first)
    // and its report replaces the reading (no report: removed); a failure or a server not
    // connected keeps the reading, marked stale. Then the bars are made again.
    QCoro::Task<void> refreshProviderUsage(QList<QPointer<ServerConnection>> connections);

Q_SIGNALS:
    void watchedPlansChanged();
    void providerBarsChanged();

private:
    bool store(const QStringList &watched);
    QStringList m_watched;
    QHash<QUuid, Date> m_connectedAt;
    ProviderReadings m_providerUsage;
    QSet<QUuid> m_providerFailed;
    QList<ProviderBar> m_providerBars;
};
