/*
 * Decodes the usage reply's JSON into rows and a summary, and hashes both by value. Each reader
 * wraps its value and path in a DaemonObject, which tells the fields that must be there from those
 * with a default.
 */
#include "connection/wire/UsageRecords.h"

UsageRow UsageRow::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    UsageRow row;
    row.sessionId = o.required<QString>("sessionId");
    // No default is given, so a missing title stays apart from an empty one, unlike the texts
    // below.
    row.title = o.optional<QString>("title");
    row.day = o.required<QString>("day");
    row.agent = o.optional<QString>("agent", QString());
    row.model = o.optional<QString>("model", QString());
    row.billing = o.optional<QString>("billing", QString());
    row.turns = o.optional<qint64>("turns", 0);
    row.inputTokens = o.optional<qint64>("inputTokens", 0);
    row.cacheReadTokens = o.optional<qint64>("cacheReadTokens", 0);
    row.cacheWriteTokens = o.optional<qint64>("cacheWriteTokens", 0);
    row.outputTokens = o.optional<qint64>("outputTokens", 0);
    row.reasoningTokens = o.optional<qint64>("reasoningTokens", 0);
    // Left unset when missing, so that no reported cost is not taken for a cost of 0.
    row.reportedCost = o.optional<double>("reportedCost");
    return row;
}

UsageSummary UsageSummary::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    UsageSummary summary;
    summary.rows = o.required<QList<UsageRow>>("rows");
    summary.today = o.optional<QString>("today");
    return summary;
}

size_t qHash(const UsageRow &value, size_t seed) noexcept
{
    // Covers the fields the defaulted operator== compares. Equal rows must hash alike, so mix in
    // nothing that equality ignores.
    return daemonHashMulti(seed, value.sessionId, value.title, value.day, value.agent, value.model, value.billing, value.turns,
                           value.inputTokens, value.cacheReadTokens, value.cacheWriteTokens, value.outputTokens,
                           value.reasoningTokens, value.reportedCost);
}

size_t qHash(const UsageSummary &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.rows, value.today);
}
