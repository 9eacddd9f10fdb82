/*
 * Reads a provider's usage report in two grades of strictness. The core figures are read directly,
 * so a malformed one throws out of the whole report, while the allocation, model list and account
 * go through lenientMember, which turns a DecodeError into an empty optional. The account is
 * settled last because it depends on the allocation already read.
 */
#include "connection/wire/ProviderUsage.h"

namespace {
// A member read leniently: malformed is the same as absent.
template <typename T>
std::optional<T> lenientMember(const DaemonObject &o, const char *field)
{
    try {
        return o.optional<T>(field);
    } catch (const DecodeError &) {
        // The report stands without this member; the daemon's other figures are still good.
        return std::nullopt;
    }
}
} // namespace

ProviderUsage::Period ProviderUsage::Period::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Period{o.optional<QString>("kind"), o.optional<Date>("start"), o.optional<Date>("end")};
}

ProviderUsage::Allocation ProviderUsage::Allocation::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    // The braces fill Allocation by position, so these reads must keep the order in which the
    // struct declares its members.
    return Allocation{o.optional<QString>("plan"),  o.required<double>("usedPercent"), o.optional<qint64>("requests"),
                      o.optional<Date>("resetsAt"), o.optional<QString>("accountId"),  o.optional<QString>("accountName")};
}

ProviderUsage::Account ProviderUsage::Account::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Account{o.required<QString>("id"), o.optional<QString>("name")};
}

ProviderUsage::ModelUse ProviderUsage::ModelUse::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return ModelUse{o.required<QString>("model"), o.optional<qint64>("requests"), o.optional<double>("cost")};
}

ProviderUsage ProviderUsage::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    ProviderUsage usage;
    usage.currency = o.optional<QString>("currency");
    usage.period = o.optional<Period>("period");
    // The one member a report must have; the other strict ones may be absent but not malformed.
    usage.spent = o.required<double>("spent");
    usage.limit = o.optional<double>("limit");
    usage.updatedAt = o.optional<Date>("updatedAt");
    usage.allocation = lenientMember<Allocation>(o, "allocation");
    usage.byModel = lenientMember<QList<ModelUse>>(o, "byModel");
    // An allocation that names an account wins, and the "account" member is then not read at all.
    // With accountId "a1" and no accountName, the account is "a1" without a name, even if
    // "account" carries one. An allocation dropped as malformed leads to the else branch.
    if (usage.allocation && usage.allocation->accountId)
        usage.account = Account{*usage.allocation->accountId, usage.allocation->accountName};
    else
        usage.account = lenientMember<Account>(o, "account");
    return usage;
}

UsageAnswer UsageAnswer::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    // No "usage" gives an empty answer, but a report that is present and fails a strict member
    // fails the answer too.
    return UsageAnswer{o.optional<ProviderUsage>("usage")};
}
