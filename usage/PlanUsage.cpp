/*
 * Groups the plan readings of many servers into accounts and turns those into the plans that are
 * shown, with their titles and labels. Grouping runs from the strongest evidence to the weakest:
 * readings that name an account, then those matched by week reset time, then those with untouched
 * windows. Later passes rely on the accounts and reset times the earlier ones gathered, so their
 * order matters. Where several readings share an account, a comparison of age, week use and
 * previous servers picks the one that represents it. The result then goes through a second step
 * that brings windows up to the present and adds placeholders.
 */
#include "usage/PlanUsage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
QString trimmedSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString serviceName(const QString &id, const QString &name)
{
    if (id == QLatin1String("chatgpt"))
        return QStringLiteral("ChatGPT");
    if (id == QLatin1String("claude"))
        return QStringLiteral("Claude");
    return name;
}

// A missing key counts as a server key. The title and subtitle depend on this: they dereference
// the key only when this returns false.
bool isServerKey(const std::optional<QString> &key)
{
    return !key || key->startsWith(QLatin1String("server:"));
}
} // namespace

QString serverIDText(const QUuid &id)
{
    // Qt writes UUIDs in lower case; keys are compared as text, so they must share one case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<double> PlanReport::lastSeen() const
{
    std::optional<double> latest;
    for (const PlanLimit &limit : limits)
        if (limit.seenAt && (!latest || *limit.seenAt > *latest))
            latest = limit.seenAt;
    return latest;
}

std::optional<QString> PlanReport::accountID() const
{
    for (const PlanLimit &limit : limits) {
        if (!limit.account)
            continue;
        // Trimming and lower case let " ABC" and "abc" from two servers meet in one account; a
        // blank name is passed over for the next limit's.
        const QString id = trimmedSpaces(*limit.account).toLower();
        if (!id.isEmpty())
            return id;
    }
    return std::nullopt;
}

std::optional<double> PlanReport::weekReset(double nowUnix) const
{
    if (limits.isEmpty() || !limits[0].secondary || !limits[0].secondary->resetsAt)
        return std::nullopt;
    const double at = *limits[0].secondary->resetsAt;
    // A reset that has passed gives none, so it cannot link a reading to an account.
    return at > nowUnix ? std::optional<double>(at) : std::nullopt;
}

bool PlanReport::hasLiveWindow(double nowUnix) const
{
    if (limits.isEmpty())
        return false;
    // A window without a reset time reads as 0 and so does not count as running.
    const auto live = [&](const std::optional<PlanLimit::Window> &w) { return w && w->resetsAt.value_or(0) > nowUnix; };
    return live(limits[0].primary) || live(limits[0].secondary);
}

bool PlanReport::allZero() const
{
    // Without this flag, a report with no windows at all would pass as all zero.
    bool any = false;
    for (const PlanLimit &limit : limits)
        for (const auto *w : {&limit.primary, &limit.secondary})
            if (*w) {
                any = true;
                if ((*w)->usedPercent != 0)
                    return false;
            }
    return any;
}

double PlanReport::weekValue(double nowUnix) const
{
    // -1 ranks a report without a week window below one at 0 % when reports are compared.
    if (limits.isEmpty() || !limits[0].secondary)
        return -1;
    return limits[0].secondary->current(nowUnix).usedPercent;
}

QString PlanUsage::watchKey() const
{
    return id + QLatin1Char('/') + accountKey.value_or(QString());
}

QString shortList(const QStringList &names, int n)
{
    const QString shown = names.mid(0, n).join(QStringLiteral(", "));
    // Five names with n = 2 give "a, b and 3 more".
    if (names.size() <= n)
        return shown;
    return shown + QStringLiteral(" and ") + QString::number(names.size() - n) + QStringLiteral(" more");
}

QString PlanUsage::serverList(const QHash<QUuid, QString> &names, int n) const
{
    QStringList known;
    // Servers without a known name are dropped before the list is cut, so "more" counts only named
    // ones.
    for (const QUuid &server : servers)
        if (const auto found = names.constFind(server); found != names.constEnd())
            known.append(*found);
    return shortList(known, n);
}

QString PlanUsage::title(const QHash<QUuid, QString> &names) const
{
    if (!isServerKey(accountKey))
        return *accountKey;
    return serviceName(id, name) + QStringLiteral(" \u00B7 on ") + serverList(names, 1);
}

QString PlanUsage::subtitle(const QHash<QUuid, QString> &names) const
{
    if (!isServerKey(accountKey))
        return *accountKey;
    return QStringLiteral("On ") + serverList(names, 2);
}

QString planWindowLabel(std::optional<qint64> minutes, const QString &fallback)
{
    if (!minutes)
        return fallback;
    if (*minutes == 300)
        return QStringLiteral("5-hour");
    // This must precede the day rule, which would turn 10080 into "7-day".
    if (*minutes == 10080)
        return QStringLiteral("Week");
    // Days are tried before hours, so 1440 gives "1-day" and not "24-hour". Lengths such as 90,
    // and zero or negative ones, use the fallback.
    if (*minutes > 0 && *minutes % 1440 == 0)
        return QString::number(*minutes / 1440) + QStringLiteral("-day");
    if (*minutes > 0 && *minutes % 60 == 0)
        return QString::number(*minutes / 60) + QStringLiteral("-hour");
    return fallback;
}

std::optional<std::pair<PlanLimit::Window, QString>> PlanUsage::mainWindow() const
{
    if (limits.isEmpty())
        return std::nullopt;
    const PlanLimit &first = limits[0];
    if (first.secondary)
        return std::pair{*first.secondary, planWindowLabel(first.secondary->windowMinutes, QStringLiteral("Week"))};
    if (first.primary)
        return std::pair{*first.primary, planWindowLabel(first.primary->windowMinutes, QStringLiteral("5-hour"))};
    return std::nullopt;
}

int planServiceRank(const QString &planID)
{
    if (planID == QLatin1String("claude"))
        return 0;
    if (planID == QLatin1String("chatgpt"))
        return 1;
    return 2;
}

bool planReportIsBetter(const PlanReport &candidate, const PlanReport &current, double nowUnix,
                        const QSet<QUuid> &previousServers)
{
    // Minus infinity makes a reading without a time lose to a dated one, while two undated
    // readings tie and are judged by week use.
    const double lowest = -std::numeric_limits<double>::infinity();
    const double seenNew = candidate.lastSeen().value_or(lowest);
    const double seenOld = current.lastSeen().value_or(lowest);
    if (seenNew != seenOld)
        return seenNew > seenOld;
    const double weekNew = candidate.weekValue(nowUnix);
    const double weekOld = current.weekValue(nowUnix);
    // On a full tie the current report stays unless only the candidate's server is among the
    // previous ones, which keeps the choice from depending on reading order alone.
    if (weekNew == weekOld)
        return previousServers.contains(candidate.serverID) && !previousServers.contains(current.serverID);
    return weekNew > weekOld;
}

namespace {
// Points into the caller's list of readings, so it is valid only while that list lives unchanged.
// The index remembers the original position across the passes.
struct Numbered {
    const PlanReport *report;
    qsizetype index;
};

void join(PlanAccount &account, const Numbered &reading, double nowUnix, const QSet<QUuid> &previous)
{
    account.servers.append(reading.report->serverID);
    // The passes do not visit readings in list order, so a later join can bring a smaller index.
    account.first = std::min(account.first, reading.index);
    // Reset times are gathered from joined readings too, whether or not they come to represent the
    // account, so later readings can match on them.
    if (const auto w = reading.report->weekReset(nowUnix))
        account.resets.append(*w);
    if (planReportIsBetter(*reading.report, account.report, nowUnix, previous))
        account.report = *reading.report;
}

PlanAccount newAccount(const Numbered &reading, QString key, double nowUnix)
{
    PlanAccount account;
    account.planID = reading.report->planID;
    account.key = std::move(key);
    account.servers = {reading.report->serverID};
    account.report = *reading.report;
    if (const auto w = reading.report->weekReset(nowUnix))
        account.resets = {*w};
    account.first = reading.index;
    return account;
}

QString serverKey(const PlanReport &report)
{
    return QStringLiteral("server:") + serverIDText(report.serverID);
}
} // namespace

PlanGrouping groupPlanReadings(const QList<PlanReport> &readings, const QSet<QUuid> &previous, double nowUnix)
{
    PlanGrouping out;
    QList<PlanAccount> &accounts = out.accounts;
    QList<Numbered> numbered;
    for (qsizetype i = 0; i < readings.size(); ++i)
        numbered.append({&readings[i], i});

    // Readings that name their account.
    for (const Numbered &reading : numbered) {
        const auto id = reading.report->accountID();
        if (!id)
            continue;
        // The plan is compared as well, since two services may use the same account id.
        const auto found = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const PlanAccount &a) { return a.planID == reading.report->planID && a.key == *id; });
        if (found != accounts.end())
            join(*found, reading, nowUnix, previous);
        else
            accounts.append(newAccount(reading, *id, nowUnix));
    }
    // Readings without one join the account whose week resets within a minute of theirs.
    QList<Numbered> zero;
    for (const Numbered &reading : numbered) {
        if (reading.report->accountID())
            continue;
        // This check comes before the zero check, so a reading at 0 % whose windows have run out
        // is stale and joins nothing.
        if (!reading.report->hasLiveWindow(nowUnix)) {
            out.stale.append(*reading.report);
            continue;
        }
        // Set aside until the accounts of this pass are complete, because the next step depends on
        // how many the plan has.
        if (reading.report->allZero()) {
            zero.append(reading);
            continue;
        }
        const auto w = reading.report->weekReset(nowUnix);
        auto found = accounts.end();
        // A reading may be live through its primary window alone; with no week reset to compare,
        // it gets an account of its own.
        if (w)
            found = std::find_if(accounts.begin(), accounts.end(), [&](const PlanAccount &a) {
                // Resets at 1000 and 1060 match, 1000 and 1061 do not. Any gathered reset will do:
                // after 1055 has joined 1000, a reading at 1110 joins through 1055.
                return a.planID == reading.report->planID
                    && std::any_of(a.resets.begin(), a.resets.end(), [&](double r) { return std::abs(r - *w) <= 60; });
            });
        if (found != accounts.end())
            join(*found, reading, nowUnix, previous);
        else
            accounts.append(newAccount(reading, serverKey(*reading.report), nowUnix));
    }
    // Untouched windows say nothing of whose they are: they join the plan's one account, or form one.
    QStringList zeroPlans;
    for (const Numbered &reading : zero)
        if (!zeroPlans.contains(reading.report->planID))
            zeroPlans.append(reading.report->planID);
    for (const QString &plan : zeroPlans) {
        QList<Numbered> candidates;
        for (const Numbered &reading : zero)
            if (reading.report->planID == plan)
                candidates.append(reading);
        // These pointers are collected anew for each plan because the append at the end of the
        // loop can move the accounts in memory.
        QList<PlanAccount *> ofPlan;
        for (PlanAccount &a : accounts)
            if (a.planID == plan)
                ofPlan.append(&a);
        if (ofPlan.size() == 1) {
            // Only the server list and the position change. The account keeps its report and
            // resets, even if an untouched reading was seen later.
            for (const Numbered &c : candidates) {
                ofPlan[0]->servers.append(c.report->serverID);
                ofPlan[0]->first = std::min(ofPlan[0]->first, c.index);
            }
            continue;
        }
        // With no account, or several to choose from, the untouched readings form one together.
        // Its key comes from the first reading's server and stays, even when a later one becomes
        // the report.
        PlanAccount account = newAccount(candidates[0], serverKey(*candidates[0].report), nowUnix);
        for (qsizetype i = 1; i < candidates.size(); ++i)
            join(account, candidates[i], nowUnix, previous);
        accounts.append(std::move(account));
    }
    // Servers in the order they first appear among the readings.
    QHash<QUuid, qsizetype> firstIndex;
    for (const Numbered &reading : numbered)
        if (!firstIndex.contains(reading.report->serverID))
            firstIndex.insert(reading.report->serverID, reading.index);
    // Servers were appended pass by pass, so the order of the readings has to be restored here.
    for (PlanAccount &a : accounts)
        std::stable_sort(a.servers.begin(), a.servers.end(),
                         [&](const QUuid &x, const QUuid &y) { return firstIndex.value(x) < firstIndex.value(y); });
    std::stable_sort(accounts.begin(), accounts.end(), [](const PlanAccount &a, const PlanAccount &b) {
        const int ra = planServiceRank(a.planID);
        const int rb = planServiceRank(b.planID);
        if (ra != rb)
            return ra < rb;
        // Services other than the two ranked ones share a rank, so comparing ids keeps the
        // accounts of one plan together.
        if (a.planID != b.planID)
            return a.planID < b.planID;
        return a.first < b.first;
    });
    return out;
}

QList<PlanUsage> planUsagesOf(const PlanGrouping &grouping, const QMap<QString, QString> &knownPlans,
                              const QMap<QString, QList<QUuid>> &quiet, double nowUnix)
{
    QList<PlanUsage> plans;
    for (const PlanAccount &account : grouping.accounts) {
        PlanUsage usage;
        usage.id = account.planID;
        usage.name = account.report.name;
        usage.limits = account.report.limits;
        // The limits are a copy, so bringing the windows up to `nowUnix` leaves the grouping as it
        // was.
        for (PlanLimit &limit : usage.limits) {
            if (limit.primary)
                limit.primary = limit.primary->current(nowUnix);
            if (limit.secondary)
                limit.secondary = limit.secondary->current(nowUnix);
        }
        usage.serverID = account.report.serverID;
        // Without a seen time on its limits, the plan's own stays empty.
        if (const auto seen = account.report.lastSeen())
            usage.seenAt = Date::fromUnix(*seen);
        usage.accountKey = account.key;
        usage.servers = account.servers;
        plans.append(std::move(usage));
    }
    for (auto it = knownPlans.begin(); it != knownPlans.end(); ++it) {
        const bool shown = std::any_of(plans.begin(), plans.end(), [&](const PlanUsage &p) { return p.id == it.key(); });
        // One account is enough to make a placeholder needless, and a plan listed as quiet gets
        // none either.
        if (shown || quiet.contains(it.key()))
            continue;
        // With no account key or limits, its watch key is just the id and a slash, and it offers
        // no window.
        PlanUsage placeholder;
        placeholder.id = it.key();
        placeholder.name = it.value();
        plans.append(std::move(placeholder));
    }
    // Only the rank is compared. The stable sort keeps the accounts in their grouped order and
    // puts placeholders after accounts of equal rank.
    std::stable_sort(plans.begin(), plans.end(),
                     [](const PlanUsage &a, const PlanUsage &b) { return planServiceRank(a.id) < planServiceRank(b.id); });
    return plans;
}
