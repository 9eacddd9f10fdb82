/*
 * Reads a plan's limit readings, brings a window up to a given time and hashes the records.
 * Decoding keeps the figures as sent; a window whose reset time has passed changes only in the
 * copy that current() returns.
 */
#include "connection/wire/PlanLimits.h"

#include <QHashFunctions>

PlanLimit::Window PlanLimit::Window::current(double nowUnix) const
{
    // The reset moment itself counts as passed: with resetsAt 1000, the window is unchanged at 999
    // and reads 0 % at 1000. Without a reset time it never lapses here.
    if (resetsAt && *resetsAt <= nowUnix)
        return Window{0, windowMinutes, std::nullopt};
    return *this;
}

PlanLimit::Window PlanLimit::Window::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    Window w;
    w.usedPercent = o.required<double>("usedPercent");
    w.windowMinutes = o.optional<qint64>("windowMinutes");
    w.resetsAt = o.optional<double>("resetsAt");
    return w;
}

PlanLimit PlanLimit::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    PlanLimit l;
    l.id = o.optional<QString>("id");
    l.name = o.optional<QString>("name");
    l.planType = o.optional<QString>("planType");
    l.primary = o.optional<Window>("primary");
    l.secondary = o.optional<Window>("secondary");
    l.seenAt = o.optional<double>("seenAt");
    l.account = o.optional<QString>("account");
    return l;
}

PlanLimits PlanLimits::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return PlanLimits{o.required<QList<PlanLimit>>("limits")};
}

size_t qHash(const PlanLimit::Window &value, size_t seed) noexcept
{
    return qHashMulti(seed, value.usedPercent, value.windowMinutes.value_or(-1), value.resetsAt.value_or(-1));
}

size_t qHash(const PlanLimit &value, size_t seed) noexcept
{
    // planType is compared by == but not hashed. Equal limits still hash alike; two that differ
    // only in plan type share a hash and are told apart by ==.
    return qHashMulti(seed, value.id.value_or(QString()), value.name.value_or(QString()), value.account.value_or(QString()),
                      value.seenAt.value_or(-1), value.primary ? qHash(*value.primary) : 0,
                      value.secondary ? qHash(*value.secondary) : 0);
}
