#pragma once

// The usage section of the sidebar's account menu: this month's estimated API cost (in total, by
// agent, and what the provider plans covered) and one line per provider plan with its current
// window; information only, made afresh from the usage store's values each time the menu is drawn.

#include "core/Date.h"
#include "usage/PlanUsage.h"
#include "usage/UsageReport.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

class ServerStore;
class UsageStore;

namespace AccountUsageSection {

// One group of the section: its header and its lines.
struct Group {
    QString header;
    QStringList lines;
    bool operator==(const Group &) const = default;
};

// "under $0.01" above 0 and below a cent, else "$" and the amount with two decimals in `locale`.
QString menuCostText(double dollars, const QLocale &locale = QLocale());
// One line per agent (its display name and cost), highest cost first; unpriced entries add nothing.
QList<std::pair<QString, double>> costsByAgent(const UsageReport &report);
// "37% of this week, resets Tue".
QString planWindowText(const PlanLimit::Window &window, const QString &span, Date now);
// "Claude · on build-box and 2 more: 37% of this week, resets Tue".
QString planRowText(const PlanUsage &plan, const QHash<QUuid, QString> &serverNames, Date now);

// This month's cost: none unless a server was counted and a report for this month is there.
std::optional<Group> costGroup(int countedServers, const std::optional<UsageReport> &thisMonth, Date now,
                               const QLocale &locale = QLocale());
// The plans: none when there are no plans.
std::optional<Group> plansGroup(const QList<PlanUsage> &plans, const QHash<QUuid, QString> &serverNames, Date now);

// Both groups as the store and the server list have them now.
QList<Group> groups(const UsageStore &usage, const ServerStore &servers, Date now);

} // namespace AccountUsageSection
