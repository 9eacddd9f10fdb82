#pragma once

// A provider plan's limit readings as a daemon reports them for one agent ("agents.limits").

#include "connection/wire/DaemonCoders.h"

#include <QList>
#include <QString>

#include <optional>

struct PlanLimit {
    // One limit window: the share of its allowance used (100 is all of it), its length and when it
    // starts afresh (seconds since 1970).
    struct Window {
        double usedPercent = 0;
        std::optional<qint64> windowMinutes;
        std::optional<double> resetsAt;

        // The window as it stands at `nowUnix` (seconds since 1970): one whose reset time has come
        // reads 0 % with no reset time.
        Window current(double nowUnix) const;

        static Window fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Window &) const = default;
    };

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> planType;
    std::optional<Window> primary;   // the short window ("5-hour")
    std::optional<Window> secondary; // the long window ("Week")
    std::optional<double> seenAt;    // seconds since 1970
    std::optional<QString> account;

    static PlanLimit fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const PlanLimit &) const = default;
};

// The reply of "agents.limits". A window without its used share fails the whole reply.
struct PlanLimits {
    QList<PlanLimit> limits;

    static PlanLimits fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const PlanLimits &) const = default;
};

size_t qHash(const PlanLimit::Window &value, size_t seed = 0) noexcept;
size_t qHash(const PlanLimit &value, size_t seed = 0) noexcept;
