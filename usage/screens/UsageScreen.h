#pragma once

// What the usage window shows for one period, worked out from what the usage store holds: the
// headline and its lines, the notes on servers missing from the count, the plan accounts, the
// custom-provider accounts, one day chart per service and the groupings by server, chat, key and
// model. Every text is made here; the view lays the result out.

#include "agents/ProviderBars.h"
#include "core/Date.h"
#include "usage/PlanChoice.h"
#include "usage/PlanUsage.h"
#include "usage/UsageReport.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <optional>

// The store's values (and the app's) the window reads on each redraw.
struct UsageSnapshot {
    std::optional<UsageReport> report; // none until the period loaded once
    QHash<QUuid, QString> names;       // the saved servers' names (the first of equal ids)
    QList<PlanUsage> plans;
    QMap<QString, QList<QUuid>> quiet;
    WatchedPlans watched;
    QList<ProviderBar> providerBars;
    QList<QUuid> outdated;
    QList<QUuid> notConnected;
    QList<QUuid> failed;
    QHash<QUuid, Date> kept;
    bool waking = false;
    bool turnsRunning = false;
    // A key's label by its fingerprint; none when the device has no such key.
    std::function<std::optional<QString>(const QString &)> keyLabel;
    // What the price catalogue was made from (a web address or words); none when unknown.
    std::optional<QString> priceSource;
};

// The window's content as the view reads it (keys documented where the view uses them):
// "counting", "headline", "headlineNote", "covers", "tokens", "running", "unpriced", "notes",
// "plans", "providers", "days", "groups", "empty", "footer".
QVariantMap usageScreen(const UsageSnapshot &snapshot, Date now);

// The plan account row of `plan`, and a limit's labelled bars.
QVariantMap planAccountRow(const PlanUsage &plan, const QHash<QUuid, QString> &names, bool watched, Date now);
QVariantList planLimitLines(const PlanLimit &limit, const std::optional<QString> &model, Date now);
