/*
 * Turns the composer's repeat choice into stored strings, picker texts and the schedule a send
 * asks for. Kinds go to the defaults through rawValue and come back through kindFrom, so these two
 * must stay in step. The time and weekday travel as plain strings and are not checked on loading.
 * The two every methods build the daemon's value from the choice, while phrase goes the other way
 * and describes a schedule in words.
 */
#include "chat/composer/RepeatChoice.h"

#include "core/Defaults.h"
#include "core/Overloaded.h"
#include "daemon/wire/Versions.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace {
QString repeatChoiceText(const char *text)
{
    // The fixed context must match the one in the translation files, or the text is shown
    // untranslated.
    return QCoreApplication::translate("RepeatChoice", text);
}

// A stored time as the user reads it: hour and minute in the short time style, or the text as
// stored when it is not two whole numbers making a time of day.
QString timeText(const QString &stored)
{
    QList<int> numbers;
    for (const auto &piece : stored.split(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.toInt(&ok);
        if (ok)
            numbers.append(number);
    }
    // "09:00" gives 9 and 0 and goes on; "09:00:30" gives three numbers and is returned as stored.
    if (numbers.size() != 2)
        return stored;
    const QTime time(numbers.at(0), numbers.at(1));
    // "25:00" has two numbers but is no time of day, so the user sees it unchanged.
    if (!time.isValid())
        return stored;
    // Hour and minute only: some locales' short style carries seconds too.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // "h:mm:ss AP" becomes "h:mm AP", and "HH.mm.ss" becomes "HH.mm".
    format.remove(seconds);
    return QLocale().toString(time, format);
}
} // namespace

// These strings are what save writes to the defaults, so changing one makes choices stored earlier
// read as daily.
QString RepeatChoice::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::hourly:
        return QStringLiteral("hourly");
    case Kind::daily:
        return QStringLiteral("daily");
    case Kind::weekdays:
        return QStringLiteral("weekdays");
    case Kind::weekly:
        return QStringLiteral("weekly");
    }
    return QStringLiteral("daily");
}

std::optional<RepeatChoice::Kind> RepeatChoice::kindFrom(const QString &raw)
{
    // Comparing with rawValue keeps the spelling in one place. The match is exact, so "Daily"
    // gives none. A new kind must be added to this list too, or it can be saved but not loaded.
    for (const auto kind : {Kind::hourly, Kind::daily, Kind::weekdays, Kind::weekly})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

RepeatChoice RepeatChoice::load(const Defaults &defaults)
{
    RepeatChoice choice;
    // A missing key leaves the member's initial value; a present but unknown kind becomes daily.
    if (const auto raw = defaults.stringValue(QStringLiteral("repeat.kind")))
        choice.kind = kindFrom(*raw).value_or(Kind::daily);
    // The stored string is taken as it is, even if it is no time; timeText copes with that when a
    // phrase is shown.
    if (const auto time = defaults.stringValue(QStringLiteral("repeat.time")))
        choice.time = *time;
    if (const auto weekday = defaults.stringValue(QStringLiteral("repeat.weekday")))
        choice.weekday = *weekday;
    return choice;
}

void RepeatChoice::save(Defaults &defaults) const
{
    defaults.setString(QStringLiteral("repeat.kind"), rawValue(kind));
    defaults.setString(QStringLiteral("repeat.time"), time);
    defaults.setString(QStringLiteral("repeat.weekday"), weekday);
}

QString RepeatChoice::label(Kind kind)
{
    switch (kind) {
    case Kind::hourly:
        return repeatChoiceText("Every hour");
    case Kind::daily:
        return repeatChoiceText("Every day");
    case Kind::weekdays:
        return repeatChoiceText("Weekdays");
    case Kind::weekly:
        return repeatChoiceText("Every week");
    }
    return {};
}

QList<RepeatChoice::Kind> RepeatChoice::offeredKinds(bool allowsWeekdays, Kind current)
{
    QList<Kind> kinds;
    // With the current kind daily and weekdays not allowed, the result is hourly, daily, weekly.
    // With weekdays already chosen all four are kept, so a picker can still show its selection.
    for (const auto kind : {Kind::hourly, Kind::daily, Kind::weekdays, Kind::weekly})
        if (kind != Kind::weekdays || allowsWeekdays || current == Kind::weekdays)
            kinds.append(kind);
    return kinds;
}

const QStringList &RepeatChoice::weekdays()
{
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList names{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    return names;
}

QString RepeatChoice::capitalized(const QString &weekday)
{
    if (weekday.isEmpty())
        return weekday;
    // Lowering the rest makes "MONDAY" and "monday" both read "Monday".
    return weekday.left(1).toUpper() + weekday.mid(1).toLower();
}

QString RepeatChoice::phrase(const ScheduleEvery &every)
{
    // The visitor needs a case for each alternative of the variant; a new schedule type without
    // one does not compile.
    return std::visit(Overloaded{
                          [](const ScheduleEvery::Minutes &m) { return repeatChoiceText("every %1 minutes").arg(m.minutes); },
                          [](const ScheduleEvery::Hourly &h) {
                              // The minute is padded to two digits: 5 reads "every hour at :05",
                              // while 0 drops the minute altogether.
                              return h.minute == 0 ? repeatChoiceText("every hour")
                                                   : repeatChoiceText("every hour at :%1").arg(h.minute, 2, 10, QLatin1Char('0'));
                          },
                          [](const ScheduleEvery::Daily &d) { return repeatChoiceText("daily at %1").arg(timeText(d.time)); },
                          [](const ScheduleEvery::Weekdays &d) { return repeatChoiceText("on weekdays at %1").arg(timeText(d.time)); },
                          [](const ScheduleEvery::Weekly &w) {
                              // Both values go into one arg call, so a "%1" or "%2" inside the
                              // stored weekday or time is not taken for a placeholder.
                              return repeatChoiceText("every %1 at %2").arg(capitalized(w.weekday), timeText(w.time));
                          },
                          [](const ScheduleEvery::Monthly &m) {
                              return repeatChoiceText("monthly on day %1 at %2").arg(m.day).arg(timeText(m.time));
                          },
                          [](const ScheduleEvery::Unknown &) { return repeatChoiceText("on a schedule"); },
                      },
                      every.value);
}

ScheduleEvery RepeatChoice::every() const
{
    switch (kind) {
    case Kind::hourly:
        // Hourly repeats run at minute 0; the chosen time and weekday play no part.
        return ScheduleEvery{ScheduleEvery::Hourly{0}};
    case Kind::daily:
        return ScheduleEvery{ScheduleEvery::Daily{time}};
    case Kind::weekdays:
        return ScheduleEvery{ScheduleEvery::Weekdays{time}};
    case Kind::weekly:
        return ScheduleEvery{ScheduleEvery::Weekly{weekday, time}};
    }
    return ScheduleEvery{ScheduleEvery::Daily{time}};
}

std::optional<ScheduleEvery> RepeatChoice::every(bool lit, bool available,
                                                 const std::optional<QString> &daemonVersion) const
{
    if (!lit || !available)
        return std::nullopt;
    // The fallback is made on a copy, so the user's choice stays weekdays and is sent as such once
    // the daemon is new enough. A choice of weekdays at 09:00 goes to an older daemon as daily at
    // 09:00, which adds Saturday and Sunday.
    RepeatChoice sent = *this;
    if (sent.kind == Kind::weekdays && !(daemonVersion && versionAtLeast(*daemonVersion, QStringLiteral("0.5.1"))))
        sent.kind = Kind::daily;
    return sent.every();
}
