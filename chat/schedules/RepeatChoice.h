#pragma once

// A chat repeat's timing as the user picks it (kind, time, weekday): the composer keeps one in the
// user defaults, the repeat editor edits a schedule's; its daemon repeat, read back, and in words.

#include "core/Date.h"
#include "connection/wire/ScheduleInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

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
    // The choice that stands for a daemon repeat: none for minutes, monthly and unknown ones. An
    // hourly repeat's minute is not carried over.
    static std::optional<RepeatChoice> from(const ScheduleEvery &every);

    // A stored time text as a moment: today (in `zone`, at `now`) at hour:minute, for two whole
    // numbers separated by ":" that make a time of day; none for anything else. A time the clocks
    // skip that day is the moment they land; one they pass twice is its first passing.
    static std::optional<QDateTime> timeDate(const QString &time, const Date &now, const QTimeZone &zone);
    // Hour and minute in the locale's short time style, without seconds.
    static QString clockText(const QTime &time);
    // Hour and minute as stored: two digits each, joined by ":".
    static QString timeText(int hour, int minute);
    // The stored time as a moment for a time picker: the current moment when it does not read.
    QDateTime date(const Date &now, const QTimeZone &zone) const;
    // Stores the hour and minute of `date` in its own zone.
    void setDate(const QDateTime &date);
    // A time text typed as hours and minutes ("9:5", "09:05") as stored; none when it is not one.
    static std::optional<QString> normalizedTime(const QString &typed);

    // The note under the options: what goes when, in this chat, on this device's clock (the
    // zone's short generic name, or its id).
    static QString note(const ScheduleEvery &every, bool sendsNow, const QTimeZone &zone);

    // The lower-case phrase of a repeat inside a sentence: "every hour", "daily at 09:00", ...
    // A stored time is shown in the locale's short time style when it reads as hour:minute, else
    // as stored.
    // Times are read on the app clock in this computer's zone.
    static QString phrase(const ScheduleEvery &every);
    static QString phrase(const ScheduleEvery &every, const Date &now, const QTimeZone &zone);
    // The daemon's repeat for this choice as it stands.
    ScheduleEvery every() const;

    // The repeat a send with this choice sets up: none unless the toggle is lit and a repeat is
    // offered; weekdays go as daily to a daemon older than 0.5.1 (or with no version known).
    std::optional<ScheduleEvery> every(bool lit, bool available, const std::optional<QString> &daemonVersion) const;
};
