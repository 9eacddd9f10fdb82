#pragma once

// The rows of a server's usage summary as its daemon reports them ("usage.summary").

#include "connection/wire/DaemonCoders.h"

#include <QList>
#include <QString>

#include <optional>

// One row: one chat's usage on one day with one agent, model and payer. Missing counts read as 0
// and missing texts as empty; only the chat id and the day are required.
struct UsageRow {
    QString sessionId;
    std::optional<QString> title;
    QString day; // YYYY-MM-DD
    QString agent;
    QString model;
    // "plan:" + service, "provider:" + name, an API key's fingerprint, or empty when unknown.
    QString billing;
    qint64 turns = 0;
    qint64 inputTokens = 0;
    qint64 cacheReadTokens = 0;
    qint64 cacheWriteTokens = 0;
    qint64 outputTokens = 0;
    qint64 reasoningTokens = 0;
    std::optional<double> reportedCost;

    static UsageRow fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const UsageRow &) const = default;
};

// The reply of "usage.summary". One row that does not read fails the whole reply.
struct UsageSummary {
    QList<UsageRow> rows;
    std::optional<QString> today; // the daemon's current day

    static UsageSummary fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const UsageSummary &) const = default;
};

size_t qHash(const UsageRow &value, size_t seed = 0) noexcept;
size_t qHash(const UsageSummary &value, size_t seed = 0) noexcept;
