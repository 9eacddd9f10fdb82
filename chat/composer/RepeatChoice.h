#pragma once

// The composer's repeat choice (kind, time, weekday), kept in the user defaults, and the repeat a
// send sets up from it.

#include "daemon/wire/ScheduleInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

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

    // What pickers show for a kind: "Every hour", "Every day", "Weekdays", "Every week".
    static QString label(Kind kind);
    // The kinds a picker offers, in order; weekdays only when the daemon takes them or it is the
    // current choice already.
    static QList<Kind> offeredKinds(bool allowsWeekdays, Kind current);
    // The weekdays as stored, Monday first, and as shown (first letter upper case).
    static const QStringList &weekdays();
    static QString capitalized(const QString &weekday);
    // The lower-case phrase of a repeat inside a sentence: "every hour", "daily at 09:00", ...
    // A stored time is shown in the locale's short time style when it reads as hour:minute, else
    // as stored.
    static QString phrase(const ScheduleEvery &every);
    // The daemon's repeat for this choice as it stands.
    ScheduleEvery every() const;

    // The repeat a send with this choice sets up: none unless the toggle is lit and a repeat is
    // offered; weekdays go as daily to a daemon older than 0.5.1 (or with no version known).
    std::optional<ScheduleEvery> every(bool lit, bool available, const std::optional<QString> &daemonVersion) const;
};
