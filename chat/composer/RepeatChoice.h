#pragma once

// The composer's repeat choice (kind, time, weekday), kept in the user defaults, and the repeat a
// send sets up from it.

#include "daemon/wire/ScheduleInfo.h"

#include <QString>

#include <optional>

class Defaults;

struct RepeatChoice {
    enum class Kind { hourly, daily, weekdays, weekly };
    Kind kind = Kind::daily;
    QString time = QStringLiteral("09:00");
    QString weekday = QStringLiteral("monday");

    bool operator==(const RepeatChoice &) const = default;

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFrom(const QString &raw);

    // The choice under "repeat.kind", "repeat.time" and "repeat.weekday"; a missing or unknown
    // value reads as its default.
    static RepeatChoice load(const Defaults &defaults);
    // Stores kind, then time, then weekday.
    void save(Defaults &defaults) const;

    // The repeat a send with this choice sets up: none unless the toggle is lit and a repeat is
    // offered; weekdays go as daily to a daemon older than 0.5.1 (or with no version known).
    std::optional<ScheduleEvery> every(bool lit, bool available, const std::optional<QString> &daemonVersion) const;
};
