#pragma once

// A custom provider's usage report as a server's daemon gives it ("provider.usage"): money spent in
// a period, perhaps against a limit, or a plan allowance used in percent, split by model.

#include "core/Date.h"
#include "connection/wire/DaemonCoders.h"

#include <QList>
#include <QString>

#include <optional>

struct ProviderUsage {
    struct Period {
        std::optional<QString> kind; // "month", "week", "day" or another word; none reads as month
        std::optional<Date> start;
        std::optional<Date> end;
        static Period fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Period &) const = default;
    };
    struct Allocation {
        std::optional<QString> plan;
        double usedPercent = 0;
        std::optional<qint64> requests;
        std::optional<Date> resetsAt;
        std::optional<QString> accountId;
        std::optional<QString> accountName;
        static Allocation fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Allocation &) const = default;
    };
    struct Account {
        QString id;
        std::optional<QString> name;
        static Account fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Account &) const = default;
    };
    struct ModelUse {
        QString model;
        std::optional<qint64> requests;
        std::optional<double> cost;
        static ModelUse fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const ModelUse &) const = default;
    };

    std::optional<QString> currency; // none: US dollars
    std::optional<Period> period;
    double spent = 0;
    std::optional<double> limit;
    std::optional<Date> updatedAt;
    std::optional<Allocation> allocation;
    std::optional<QList<ModelUse>> byModel;
    std::optional<Account> account;

    // Currency, period, spent, limit and updated_at are strict; a malformed allocation, model list
    // or account is dropped and the rest stands. An allocation with an account id gives the account.
    static ProviderUsage fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ProviderUsage &) const = default;
};

// The reply of "provider.usage": none when the daemon has no report.
struct UsageAnswer {
    std::optional<ProviderUsage> usage;
    static UsageAnswer fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const UsageAnswer &) const = default;
};
