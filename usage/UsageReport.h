#pragma once

// UsageReport: one stretch of usage rows from one or more servers, priced with the price
// catalogue, with its totals, its groupings into lines and the texts that show costs.
//
// Three ways of paying are told apart by a row's billing: an API key (an estimated cost), a
// provider plan ("plan:") and a custom provider ("provider:"); the last two cost nothing extra,
// but what they would have cost at API prices is kept as the plan's and the provider's value.

#include "connection/wire/UsageRecords.h"
#include "usage/PriceList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

// The service a row's usage counts for: the plan's service, else "claude" or "chatgpt" by agent
// or model, else "other".
QString usageRowService(const UsageRow &row);

struct UsageReport {
    struct Entry {
        QUuid serverID;
        UsageRow row;
        // The estimated API cost: 0 on a plan or through a custom provider; none when unpriced.
        std::optional<double> cost;
        std::optional<double> planValue;     // "plan:" rows: the value at API prices
        std::optional<double> providerValue; // "provider:" rows: the value at API prices
        bool operator==(const Entry &) const = default;
    };

    struct Line {
        QString id;
        QString title;
        std::optional<QString> detail;
        double cost = 0;
        bool unpriced = false;
        qint64 tokensIn = 0;
        qint64 tokensOut = 0;
        std::optional<QUuid> serverID;
        std::optional<QString> sessionID;
        double planValue = 0;
        bool onPlan = false;
        double providerValue = 0;
        bool onProvider = false;
        bool operator==(const Line &) const = default;

        // The greater cost with plan and provider value first; then the greater tokens in.
        static bool defaultOrder(const Line &a, const Line &b);
    };
    using LineOrder = std::function<bool(const Line &, const Line &)>;

    struct PlanCover {
        QString name;
        double value = 0;
        bool operator==(const PlanCover &) const = default;
    };

    QList<Entry> entries;

    // One entry per row, servers in the order given, each server's rows in their order; priced.
    static UsageReport build(const QList<std::pair<QUuid, QList<UsageRow>>> &rows, const std::optional<PriceList> &prices);
    // Prices every entry again.
    void price(const std::optional<PriceList> &prices);

    double totalCost() const;
    qint64 tokensIn() const; // input + cache-read + cache-write
    qint64 tokensOut() const;
    double planValueTotal() const;
    double providerValueTotal() const;
    // The agents' own cost figures for usage not on a plan or a custom provider.
    double agentsOwnCost() const;

    QList<PlanCover> planCovers() const;
    QList<PlanCover> providerCovers() const;
    // The models of the entries that lack a value they need, sorted.
    QStringList unpricedModels() const;
    QList<Entry> entriesOf(const QString &service) const;

    QList<Line> serverLines(const QHash<QUuid, QString> &serverNames) const;
    QList<Line> chatLines(const QHash<QUuid, QString> &serverNames) const;
    QList<Line> dayLines(const LineOrder &order = {}) const;
    // `keyLabel` names a key by its fingerprint (none: not on this device).
    QList<Line> keyLines(const std::function<std::optional<QString>(const QString &)> &keyLabel,
                         const LineOrder &order = {}) const;
    QList<Line> modelLines(const LineOrder &order = {}) const;

    bool operator==(const UsageReport &) const = default;
};

// A cost as text: "$0.00" for zero, "< $0.01" below a cent, else "≈ $" and two decimals in the
// locale's number form.
QString costText(double dollars);
// The same, but zero reads "< $0.01": an estimate is never exactly nothing.
QString costEstimateText(double dollars);
