#pragma once

// UsageReport: a stretch of usage rows with their estimated costs, and the texts that show them.

#include "daemon/wire/UsageRecords.h"

#include <QList>
#include <QString>

#include <optional>

struct UsageReport {
    struct Entry {
        UsageRow row;
        // The estimated cost in dollars; none when neither a price nor the agent's own figure is known.
        std::optional<double> cost;
        bool operator==(const Entry &) const = default;
    };
    QList<Entry> entries;

    // Prices a daemon's rows. Without a price list the agent's own figure is the estimate.
    static UsageReport fromRows(const QList<UsageRow> &rows);

    // The sum of the costs that are known.
    double totalCost() const;
    // Input, cache-read and cache-write tokens of every entry.
    qint64 tokensIn() const;
    qint64 tokensOut() const;
    bool operator==(const UsageReport &) const = default;
};

// A cost as text: "$0.00" for zero, "< $0.01" below a cent, else "≈ $" and two decimals.
QString costText(double dollars);
