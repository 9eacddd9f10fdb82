/*
 * Stores and reads which plan account is watched per service, and picks what a service's bar
 * shows. Entries have the form "claude/key" and are compared with a plan's watch key, with a
 * looser match for accounts known only by server. A bar tries the watched account first and then
 * the week average of the service's accounts. With neither there is no bar, and the service is
 * left out of the list.
 */
#include "usage/PlanChoice.h"

#include <QJsonValue>

#include <cmath>

QJsonObject SyncedWatchedPlans::toJson() const
{
    QJsonObject o;
    if (claude)
        o.insert(QStringLiteral("claude"), *claude);
    if (chatgpt)
        o.insert(QStringLiteral("chatgpt"), *chatgpt);
    return o;
}

std::optional<SyncedWatchedPlans> SyncedWatchedPlans::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    SyncedWatchedPlans out;
    // The loop writes through pointers into `out`. JSON null counts as missing, but one value of a
    // wrong type discards the whole object, including a good value read before it.
    for (const auto &[key, field] : {std::pair{"claude", &out.claude}, std::pair{"chatgpt", &out.chatgpt}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isString())
            return std::nullopt;
        *field = v.toString();
    }
    return out;
}

WatchedPlans SyncedWatchedPlans::watched() const
{
    WatchedPlans out;
    // An empty key still makes an entry, "claude/", which equals the watch key of a plan without
    // an account key.
    if (claude)
        out.insert(QStringLiteral("claude"), QStringLiteral("claude/") + *claude);
    if (chatgpt)
        out.insert(QStringLiteral("chatgpt"), QStringLiteral("chatgpt/") + *chatgpt);
    return out;
}

WatchedPlans watchedFromSingle(const std::optional<QString> &entry)
{
    if (!entry || !entry->contains(QLatin1Char('/')))
        return {};
    const qsizetype slash = entry->indexOf(QLatin1Char('/'));
    QString first = entry->left(slash);
    if (first.isEmpty()) {
        // Empty pieces are dropped: the first piece is what follows the slash.
        first = entry->mid(slash + 1);
        if (first.isEmpty())
            return {};
    }
    // The value keeps the whole text: "claude/abc" is filed under "claude" as "claude/abc", and
    // "/abc" under "abc" as "/abc".
    return WatchedPlans{{first, *entry}};
}

std::optional<QString> watchedAccount(const QString &service, const WatchedPlans &watched)
{
    const auto found = watched.constFind(service);
    const QString prefix = service + QLatin1Char('/');
    // An entry filed under this service but starting with another one's name counts as no entry.
    if (found == watched.constEnd() || !found->startsWith(prefix))
        return std::nullopt;
    return found->mid(prefix.size());
}

bool planIsWatched(const PlanUsage &plan, const std::optional<QString> &entry)
{
    if (!entry)
        return false;
    if (*entry == plan.watchKey())
        return true;
    // A plan with a real account id matches only by its exact watch key. A plan with no key or a
    // server key goes on: keyed by server A but also holding server B, it still matches an entry
    // for B.
    if (plan.accountKey && !plan.accountKey->startsWith(QLatin1String("server:")))
        return false;
    const QString prefix = plan.id + QStringLiteral("/server:");
    if (!entry->startsWith(prefix))
        return false;
    // Text that is no UUID parses to the null UUID, which is refused before the lookup.
    const QUuid server = QUuid::fromString(entry->mid(prefix.size()));
    return !server.isNull() && plan.servers.contains(server);
}

std::optional<double> weekAverage(const QList<PlanUsage> &plans)
{
    double sum = 0;
    int count = 0;
    // Accounts without a week window count in neither sum nor number: 40, none and 60 give 50.
    for (const PlanUsage &plan : plans)
        if (!plan.limits.isEmpty() && plan.limits[0].secondary) {
            sum += plan.limits[0].secondary->usedPercent;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

QString PlanChoice::percentText(double value)
{
    return QString::number(qint64(std::round(value))) + QLatin1Char('%');
}

std::optional<PlanChoice::Bar> PlanChoice::bar(const QString &service, const QList<PlanUsage> &plans, const WatchedPlans &watched)
{
    QList<PlanUsage> candidates;
    for (const PlanUsage &plan : plans)
        if (plan.id == service)
            candidates.append(plan);
    if (candidates.isEmpty())
        return std::nullopt;
    const QString name = service == QLatin1String("chatgpt") ? QStringLiteral("ChatGPT")
        : service == QLatin1String("claude")                 ? QStringLiteral("Claude")
                                                             : candidates[0].name;
    const auto entry = watched.contains(service) ? std::optional<QString>(watched.value(service)) : std::nullopt;
    for (const PlanUsage &candidate : candidates) {
        if (!planIsWatched(candidate, entry))
            continue;
        if (!candidate.limits.isEmpty() && candidate.limits[0].secondary) {
            const auto &w = *candidate.limits[0].secondary;
            return Bar{service, name, QStringLiteral("week ") + percentText(w.usedPercent), w};
        }
        // The week window was handled above, so this yields the first limit's primary window, as
        // in "5-hour 17%".
        if (const auto main = candidate.mainWindow())
            return Bar{service, name, main->second.toLower() + QLatin1Char(' ') + percentText(main->first.usedPercent),
                       main->first};
        // Only the first matching account is tried; when it has no window, the average takes over.
        break;
    }
    const auto average = weekAverage(candidates);
    if (!average)
        return std::nullopt;
    // An average belongs to no single account, so it gets a full week's length, 7 × 1440 = 10080
    // minutes, and the last field stays empty.
    return Bar{service, name, QStringLiteral("week ") + percentText(*average), PlanLimit::Window{*average, 10080, std::nullopt}};
}

QList<PlanChoice::Bar> PlanChoice::bars(const QList<PlanUsage> &plans, const WatchedPlans &watched)
{
    QStringList services;
    for (const PlanUsage &plan : plans)
        if (!services.contains(plan.id))
            services.append(plan.id);
    QList<Bar> out;
    for (const QString &service : services)
        if (const auto b = bar(service, plans, watched))
            out.append(*b);
    return out;
}
