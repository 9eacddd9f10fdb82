#pragma once

// Provider-plan limit readings: the latest reading of one plan on one server (PlanReport), the
// plan accounts the readings of all servers are grouped into (PlanUsage), and the texts that
// name an account.

#include "connection/wire/PlanLimits.h"

#include "core/Date.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

struct PlanReport {
    QUuid serverID;
    QString planID; // "claude", "chatgpt", ...
    QString name;
    QList<PlanLimit> limits; // only those with a window

    // The latest `seenAt` of its limits.
    std::optional<double> lastSeen() const;
    // The first non-empty account of its limits, trimmed of spaces and tabs and in lower case.
    std::optional<QString> accountID() const;
    // The first limit's week reset time while it lies ahead.
    std::optional<double> weekReset(double nowUnix) const;
    // Whether a window of the first limit is still running.
    bool hasLiveWindow(double nowUnix) const;
    // Whether it has windows and every one is at exactly 0 %.
    bool allZero() const;
    // The first limit's week use as it stands at `nowUnix`; -1 without one.
    double weekValue(double nowUnix) const;

    bool operator==(const PlanReport &) const = default;
};

struct PlanUsage {
    QString id;
    QString name;
    QList<PlanLimit> limits;
    std::optional<QUuid> serverID;
    std::optional<Date> seenAt;
    std::optional<QString> accountKey; // an account id, or "server:" and a server's UUID text
    QList<QUuid> servers;

    // id + "/" + the account key (empty when none): what a watched entry is compared with.
    QString watchKey() const;
    QString serverList(const QHash<QUuid, QString> &names, int n) const;
    QString title(const QHash<QUuid, QString> &names) const;
    QString subtitle(const QHash<QUuid, QString> &names) const;
    // The window a one-line summary shows, with its label: the week window, else the 5-hour one.
    std::optional<std::pair<PlanLimit::Window, QString>> mainWindow() const;

    bool operator==(const PlanUsage &) const = default;
};

// One plan account while readings are grouped.
struct PlanAccount {
    QString planID;
    QString key;
    QList<QUuid> servers;
    PlanReport report;
    QList<double> resets;
    qsizetype first = 0;

    QString id() const { return planID + QLatin1Char('/') + key; }
    bool operator==(const PlanAccount &) const = default;
};

// "claude" 0, "chatgpt" 1, others 2.
int planServiceRank(const QString &planID);
// "5-hour", "Week", "<n>-day", "<n>-hour", else the fallback.
QString planWindowLabel(std::optional<qint64> windowMinutes, const QString &fallback);
// The first n names joined by ", ", and " and <k> more" when there are more.
QString shortList(const QStringList &names, int n);
// "UUID" in upper case with dashes, as keys and lines name servers.
QString serverIDText(const QUuid &id);

// Whether `candidate` should represent an account in place of `current`.
bool planReportIsBetter(const PlanReport &candidate, const PlanReport &current, double nowUnix,
                        const QSet<QUuid> &previousServers);

struct PlanGrouping {
    QList<PlanAccount> accounts;
    QList<PlanReport> stale; // no account id and no window still running
};
// Groups the readings (in their numbered order) into plan accounts.
PlanGrouping groupPlanReadings(const QList<PlanReport> &readings, const QSet<QUuid> &previousServers, double nowUnix);

// The plan accounts as shown (windows as they stand now) followed by placeholders for plans known
// by name without a reading or a quiet server, sorted by service.
QList<PlanUsage> planUsagesOf(const PlanGrouping &grouping, const QMap<QString, QString> &knownPlans,
                              const QMap<QString, QList<QUuid>> &quiet, double nowUnix);
