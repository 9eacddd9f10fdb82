/*
 * Turns the figures held by the usage store into header-and-lines text groups about the account's
 * costs and plans. The entry point, groups, reads the reports, the plans and the server names,
 * then hands them to one builder for costs and one for plans. Each builder returns nothing when it
 * has no data, so its header never appears alone. Everything here is computed from the arguments
 * and keeps no state; the caller passes the current time, so all the texts of one call agree on
 * it.
 */
#include "usage/screens/AccountUsageSection.h"

#include "agents/AgentDisplayName.h"
#include "servers/ServerStore.h"
#include "usage/UsagePeriod.h"
#include "usage/UsageStore.h"
#include "usage/screens/UsageTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace AccountUsageSection {

QString menuCostText(double dollars, const QLocale &locale)
{
    // Without this case 0.004 would print as $0.00 and look free; an exact zero still prints as
    // $0.00.
    if (dollars > 0 && dollars < 0.01)
        return QStringLiteral("under $0.01");
    return QLatin1Char('$') + locale.toString(dollars, 'f', 2);
}

QList<std::pair<QString, double>> costsByAgent(const UsageReport &report)
{
    QList<std::pair<QString, double>> out; // in the order the agents first appear
    // Maps the raw agent value to its index in the list. The indexes hold because entries are only
    // appended until the sort, which comes after the last lookup.
    QHash<QString, qsizetype> at;
    for (const UsageReport::Entry &entry : report.entries) {
        auto found = at.constFind(entry.row.agent);
        if (found == at.constEnd()) {
            found = at.insert(entry.row.agent, out.size());
            out.append({agentDisplayName(entry.row.agent), 0.0});
        }
        // An entry without a price adds 0, so its agent still gets a line.
        out[*found].second += entry.cost.value_or(0);
    }
    // Dearest first; being stable, the sort leaves agents with equal costs in the order they first
    // appeared.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return out;
}

namespace {

// A used percent as a whole number, halves away from zero; what no 64-bit number holds reads "?".
QString percentText(double used)
{
    if (!std::isfinite(used))
        return QStringLiteral("?");
    const double rounded = std::round(used);
    // Converting a double outside the 64-bit range is undefined behaviour, so the bound sits just
    // under 2^63, about 9.22e18.
    if (rounded >= 9.2e18 || rounded <= -9.2e18)
        return QStringLiteral("?");
    return QString::number(static_cast<qint64>(rounded));
}

QString providerName(const PlanUsage &plan)
{
    if (plan.id == QLatin1String("chatgpt"))
        return QStringLiteral("ChatGPT");
    if (plan.id == QLatin1String("claude"))
        return QStringLiteral("Claude");
    return plan.name;
}

} // namespace

// A used percent of 41.5 with the span "this week" gives "42% of this week"; the reset part is
// left out when there is no reset text.
QString planWindowText(const PlanLimit::Window &window, const QString &span, Date now)
{
    QString text = percentText(window.usedPercent) + QStringLiteral("% of ") + span;
    if (const auto reset = UsageTexts::planResetText(window.resetsAt, now))
        text += QStringLiteral(", resets ") + *reset;
    return text;
}

QString planRowText(const PlanUsage &plan, const QHash<QUuid, QString> &serverNames, Date now)
{
    // A key starting with "server:" is not shown to the user; such plans, like those without a
    // key, take their title from the server names.
    const QString title = plan.accountKey && !plan.accountKey->startsWith(QLatin1String("server:"))
        ? providerName(plan) + QStringLiteral(" \u00B7 ") + *plan.accountKey
        : plan.title(serverNames);
    // The first limit's secondary window wins over the main window, and a plan with neither still
    // gets a row, saying when its figures will appear.
    if (!plan.limits.isEmpty() && plan.limits.first().secondary)
        return title + QStringLiteral(": ") + planWindowText(*plan.limits.first().secondary, QStringLiteral("this week"), now);
    if (const auto main = plan.mainWindow())
        return title + QStringLiteral(": ")
            + planWindowText(main->first, QStringLiteral("this ") + main->second.toLower() + QStringLiteral(" window"), now);
    return title + QStringLiteral(": shown after the next chat on the plan");
}

std::optional<Group> costGroup(int countedServers, const std::optional<UsageReport> &thisMonth, Date now, const QLocale &locale)
{
    // A report that totals zero still makes a group; a missing report or no counted server does
    // not.
    if (countedServers < 1 || !thisMonth)
        return std::nullopt;
    Group group;
    group.header = QStringLiteral("Estimated API cost in ")
        + usageMonthTitle(UsagePeriod::thisMonth, now, locale).value_or(QStringLiteral("this month"));
    group.lines << menuCostText(thisMonth->totalCost(), locale) + QStringLiteral(", from published prices, not a bill");
    // Each amount is rounded on its own, so these lines need not add up exactly to the total
    // above.
    for (const auto &[name, cost] : costsByAgent(*thisMonth))
        group.lines << name + QStringLiteral(": ") + menuCostText(cost, locale);
    for (const UsageReport::PlanCover &cover : thisMonth->planCovers())
        group.lines << QStringLiteral("Covered by your ") + cover.name + QStringLiteral(": ") + costEstimateText(cover.value)
                + QStringLiteral(" at API prices");
    return group;
}

std::optional<Group> plansGroup(const QList<PlanUsage> &plans, const QHash<QUuid, QString> &serverNames, Date now)
{
    if (plans.isEmpty())
        return std::nullopt;
    Group group;
    group.header = QStringLiteral("Plans");
    for (const PlanUsage &plan : plans)
        group.lines << planRowText(plan, serverNames, now);
    return group;
}

QList<Group> groups(const UsageStore &usage, const ServerStore &servers, Date now)
{
    QHash<QUuid, QString> names;
    for (const Server &server : servers.servers())
        if (!names.contains(server.id)) // the first of two servers with one id names it
            names.insert(server.id, server.name);
    QList<Group> out;
    // The period may have no report yet, so the iterator is compared with the end before it is
    // read.
    const auto month = usage.reports().constFind(UsagePeriod::thisMonth);
    if (auto cost = costGroup(usage.countedServers(),
                              month == usage.reports().constEnd() ? std::nullopt : std::optional<UsageReport>(*month), now))
        out << *cost;
    if (auto plans = plansGroup(usage.plans(), names, now))
        out << *plans;
    return out;
}

} // namespace AccountUsageSection
