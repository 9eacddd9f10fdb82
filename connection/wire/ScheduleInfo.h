/*
 * Models a schedule and its repeat as values that can be compared, hashed and read from JSON.
 * ScheduleInfo holds the record and its ScheduleEvery holds one of seven alternatives, which
 * callers tell apart with kind() or reach with as<T>().
 */
#pragma once

// The daemon's schedules: prompts it sends to an agent on a repeat.

#include "core/Date.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/JSONValue.h"
#include "connection/wire/SessionInfo.h"

#include <QString>

#include <optional>
#include <variant>

// A schedule's repeat, kept by its "kind". Times are "HH:MM"; weekdays English, lower case.
struct ScheduleEvery {
    struct Minutes {
        qint64 minutes;
        bool operator==(const Minutes &) const = default;
    };
    // The minute within the hour, unlike Minutes, which holds the length of the interval.
    struct Hourly {
        qint64 minute;
        bool operator==(const Hourly &) const = default;
    };
    struct Daily {
        QString time;
        bool operator==(const Daily &) const = default;
    };
    struct Weekdays {
        QString time;
        bool operator==(const Weekdays &) const = default;
    };
    struct Weekly {
        QString weekday;
        QString time;
        bool operator==(const Weekly &) const = default;
    };
    struct Monthly {
        qint64 day;
        QString time;
        bool operator==(const Monthly &) const = default;
    };
    // A repeat of a kind the app does not know.
    struct Unknown {
        bool operator==(const Unknown &) const = default;
    };
    // Must list the kinds in the same order as the variant below, because kind() casts the index
    // straight to this enum.
    enum class Kind { minutes, hourly, daily, weekdays, weekly, monthly, unknown };

    // A default-made repeat holds the first alternative, Minutes with 0, and not Unknown.
    std::variant<Minutes, Hourly, Daily, Weekdays, Weekly, Monthly, Unknown> value;

    // A Daily repeat has index 2, which is Kind::daily.
    Kind kind() const { return static_cast<Kind>(value.index()); }
    template <typename T>
    const T *as() const
    {
        // Null when another alternative is held. The pointer refers into this object, so it must
        // not outlive it or a change of value.
        return std::get_if<T>(&value);
    }

    static ScheduleEvery fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    QJsonObject toJson() const;
    bool operator==(const ScheduleEvery &) const = default;

    // The repeat in words: "Every 5 minutes", "Hourly at :05", "Fridays at 18:30", ...
    QString summary() const;
};

struct ScheduleInfo {
    QString id;
    QString name;
    QString agent;
    QString cwd;
    QString prompt;
    ScheduleEvery every;
    QString timeZone;
    // Optional here although ScheduleParams has a plain value with a default: a record that came
    // without permissions stays distinguishable from one that says "ask".
    std::optional<Permissions> permissions;
    std::optional<QMap<QString, JSONValue>> config;
    std::optional<bool> goal;
    std::optional<bool> freshSession;
    bool enabled = false;
    std::optional<Date> nextRunAt;
    std::optional<Date> lastRunAt;
    std::optional<QString> lastResult;
    std::optional<QString> lastSessionId;
    std::optional<StringMap> keys;
    std::optional<QString> chatId;

    static ScheduleInfo fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ScheduleInfo &) const = default;
};

// The default seed lets these be called with the value alone.
size_t qHash(const ScheduleEvery &value, size_t seed = 0) noexcept;
size_t qHash(const ScheduleInfo &value, size_t seed = 0) noexcept;
