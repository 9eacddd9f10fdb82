#pragma once

// The usage settings the app model syncs: the provider plans the user watches, one entry per
// service ("claude/<account>", "chatgpt/<account>"). A change made on this device is reported
// through onWatchedChange.

#include "core/Date.h"

#include <QHash>
#include <QObject>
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

Q_SIGNALS:
    void watchedPlansChanged();

private:
    bool store(const QStringList &watched);
    QStringList m_watched;
    QHash<QUuid, Date> m_connectedAt;
};
