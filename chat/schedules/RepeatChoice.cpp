/*
 * Turns a repeat between four forms: the user's choice, the three strings in the defaults, the
 * daemon's ScheduleEvery, and words for the user. Times stay text such as "09:00" throughout and
 * become moments in timeDate, which needs a day and a zone because clock changes can skip or
 * double a time. from() and every() are the two directions between a choice and the daemon's
 * repeat; the every() with arguments adds the rules for sending on top of the plain one.
 */
#include "chat/schedules/RepeatChoice.h"

#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Overloaded.h"
#include "connection/wire/Versions.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace {
QString repeatChoiceText(const char *text)
{
    return QCoreApplication::translate("RepeatChoice", text);
}

// Hour and minute in the locale's short time style, without seconds.
QString shortTime(const QTime &time)
{
    // Hour and minute only: some locales' short style carries seconds too.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // A format such as "h:mm:ss AP" becomes "h:mm AP"; one without seconds is left as it is.
    format.remove(seconds);
    return QLocale().toString(time, format);
}

// A stored time as the user reads it: its moment today in the short time style, or the text as
// stored when it does not read as a time.
QString timeText(const QString &stored, const Date &now, const QTimeZone &zone)
{
    // Going through a real moment means a time the clocks skip today is shown as the time they
    // land on, so "02:30" can read as 3:00 AM on that one day.
    const auto date = RepeatChoice::timeDate(stored, now, zone);
    return date ? shortTime(date->time()) : stored;
}

// Whether the UTC instant `at` reads as `date` at `time` in `zone`.
bool readsAs(qint64 atSeconds, const QDate &date, const QTime &time, const QTimeZone &zone)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(atSeconds, Qt::UTC).toTimeZone(zone);
    // The date has to match too, since a wrong offset near midnight can land on a neighbouring
    // day. Seconds are left out because stored times have none.
    return local.date() == date && local.time().hour() == time.hour() && local.time().minute() == time.minute();
}
} // namespace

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
    // Searches through rawValue so the stored names are spelled in one place. The match is exact,
    // including case.
    for (const auto kind : {Kind::hourly, Kind::daily, Kind::weekdays, Kind::weekly})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

RepeatChoice RepeatChoice::load(const Defaults &defaults)
{
    RepeatChoice choice;
    // A stored kind that kindFrom does not know becomes daily.
    if (const auto raw = defaults.stringValue(QStringLiteral("repeat.kind")))
        choice.kind = kindFrom(*raw).value_or(Kind::daily);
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
    for (const auto kind : {Kind::hourly, Kind::daily, Kind::weekdays, Kind::weekly})
        if (kind != Kind::weekdays || allowsWeekdays || current == Kind::weekdays)
            kinds.append(kind);
    return kinds;
}

const QStringList &RepeatChoice::weekdays()
{
    // These are the stored values, not display text: the editor accepts a weekday only if it is in
    // this list, and capitalized() makes the shown form.
    static const QStringList names{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    return names;
}

QString RepeatChoice::capitalized(const QString &weekday)
{
    if (weekday.isEmpty())
        return weekday;
    return weekday.left(1).toUpper() + weekday.mid(1).toLower();
}

std::optional<RepeatChoice> RepeatChoice::from(const ScheduleEvery &every)
{
    // Fields the repeat does not have keep their defaults, so an hourly repeat switched to weekly
    // starts out at 09:00 on monday.
    RepeatChoice choice;
    if (every.as<ScheduleEvery::Hourly>()) {
        choice.kind = Kind::hourly;
    } else if (const auto *d = every.as<ScheduleEvery::Daily>()) {
        choice.kind = Kind::daily;
        choice.time = d->time;
    } else if (const auto *w = every.as<ScheduleEvery::Weekdays>()) {
        choice.kind = Kind::weekdays;
        choice.time = w->time;
    } else if (const auto *w = every.as<ScheduleEvery::Weekly>()) {
        choice.kind = Kind::weekly;
        choice.time = w->time;
        choice.weekday = w->weekday;
    } else {
        return std::nullopt;
    }
    return choice;
}

std::optional<QDateTime> RepeatChoice::timeDate(const QString &text, const Date &now, const QTimeZone &zone)
{
    QList<int> numbers;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    // Pieces that are not whole numbers are passed over and the count is checked afterwards:
    // "9:30" gives 9 and 30, while "noon" gives nothing and is turned down.
    for (const auto &piece : text.split(u':', Qt::SkipEmptyParts))
        if (whole.match(piece).hasMatch())
            numbers.append(piece.toInt());
    if (numbers.size() != 2)
        return std::nullopt;
    const QTime time(numbers.at(0), numbers.at(1));
    // Turns down numbers outside a day, such as 24:00 or 9:75.
    if (!time.isValid() || !zone.isValid())
        return std::nullopt;
    // Today is the date in the given zone, which can differ from the UTC date at the same moment.
    const QDate today = now.toQDateTime().toTimeZone(zone).date();
    // The moment as if the clock read it in UTC, less each offset the zone has around that day:
    // an offset that gives back the same reading is a passing of that time; the first one counts.
    const qint64 asUtc = QDateTime(today, time, Qt::UTC).toSecsSinceEpoch();
    const QDateTime around = QDateTime(today, QTime(12, 0), Qt::UTC);
    std::optional<qint64> first;
    // Noon the day before, the same day and the day after give the offsets on both sides of a
    // clock change. In New York on the autumn change, 01:30 less -4 hours is 05:30 UTC and less -5
    // hours is 06:30 UTC; both read as 01:30, and the earlier one is kept.
    for (const QDateTime &probe : {around.addDays(-1), around, around.addDays(1)}) {
        const qint64 at = asUtc - zone.offsetFromUtc(probe);
        if (readsAs(at, today, time, zone) && (!first || at < *first))
            first = at;
    }
    // In New York on the spring change, 02:30 gives 07:30 UTC, which reads 03:30, and 06:30 UTC,
    // which reads 01:30, so neither counts. The search then starts 14 hours before 02:30 UTC and
    // finds the change at 07:00 UTC, which reads 03:00.
    if (!first) {
        // Skipped by the clocks: the moment they land, the first minute that reads as that time
        // or later on that day.
        const auto transition = zone.nextTransition(QDateTime::fromSecsSinceEpoch(asUtc - 14 * 3600, Qt::UTC));
        if (!transition.atUtc.isValid())
            return std::nullopt;
        first = transition.atUtc.toSecsSinceEpoch();
        // Zones whose offset changes more than once within the window: take the one that lands
        // past the asked time on that day.
        for (int guard = 0; guard < 4; ++guard) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(*first, Qt::UTC).toTimeZone(zone);
            // A landing on a later day ends the search as well, which covers a jump that runs past
            // midnight.
            if (local.date() > today || (local.date() == today && local.time() >= time))
                break;
            // nextTransition looks strictly after the moment given, so each round moves forward.
            const auto next = zone.nextTransition(QDateTime::fromSecsSinceEpoch(*first, Qt::UTC));
            if (!next.atUtc.isValid())
                return std::nullopt;
            first = next.atUtc.toSecsSinceEpoch();
        }
    }
    return QDateTime::fromSecsSinceEpoch(*first, Qt::UTC).toTimeZone(zone);
}

QString RepeatChoice::clockText(const QTime &time)
{
    return shortTime(time);
}

QString RepeatChoice::timeText(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QDateTime RepeatChoice::date(const Date &now, const QTimeZone &zone) const
{
    if (const auto d = timeDate(time, now, zone))
        return *d;
    // A picker needs some moment to show, so text that does not read as a time gives the current
    // one.
    return now.toQDateTime().toTimeZone(zone);
}

void RepeatChoice::setDate(const QDateTime &date)
{
    const QTime t = date.time();
    // An invalid date is stored as "00:00", so the field always gets a well-formed time from here.
    time = timeText(t.isValid() ? t.hour() : 0, t.isValid() ? t.minute() : 0);
}

std::optional<QString> RepeatChoice::normalizedTime(const QString &typed)
{
    // Empty parts are kept here, unlike in timeDate, so "9:" has two parts and fails at the empty
    // minute. "9:5" comes out as "09:05".
    const auto parts = typed.trimmed().split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool hourOk = false, minuteOk = false;
    const int hour = parts.at(0).trimmed().toInt(&hourOk);
    const int minute = parts.at(1).trimmed().toInt(&minuteOk);
    if (!hourOk || !minuteOk || !QTime(hour, minute).isValid())
        return std::nullopt;
    return timeText(hour, minute);
}

QString RepeatChoice::note(const ScheduleEvery &every, bool sendsNow, const QTimeZone &zone)
{
    QString zoneName = zone.displayName(QTimeZone::GenericTime, QTimeZone::ShortName);
    // A zone may have no short generic name; its id then stands in, so the brackets are never left
    // empty.
    if (zoneName.isEmpty())
        zoneName = QString::fromUtf8(zone.id());
    const QString start = sendsNow ? repeatChoiceText("Sends the message now, then") : repeatChoiceText("Sends it");
    // The zone argument only supplies the name. phrase(every) reads the times in the system zone,
    // so a caller should pass that same zone, as the editor does.
    return start + u' ' + repeatChoiceText("%1 in this chat, on this device's clock (%2).").arg(phrase(every), zoneName);
}

QString RepeatChoice::phrase(const ScheduleEvery &every)
{
    return phrase(every, Clock::current().now(), QTimeZone::systemTimeZone());
}

QString RepeatChoice::phrase(const ScheduleEvery &every, const Date &now, const QTimeZone &zone)
{
    // Inside this class a plain timeText finds the member that takes an hour and a minute, so the
    // "::" is needed to reach the helper at the top. The lambda also fills in the same moment and
    // zone for the arms below.
    const auto timeText = [&](const QString &stored) { return ::timeText(stored, now, zone); };
    // There is no catch-all arm, so a kind of repeat added to the variant does not compile until
    // it has a phrase here.
    return std::visit(
        Overloaded{
            [](const ScheduleEvery::Minutes &m) { return repeatChoiceText("every %1 minutes").arg(m.minutes); },
            [](const ScheduleEvery::Hourly &h) {
                // Minute 5 gives "every hour at :05", padded to two digits.
                return h.minute == 0 ? repeatChoiceText("every hour")
                                     : repeatChoiceText("every hour at :%1").arg(h.minute, 2, 10, QLatin1Char('0'));
            },
            [&](const ScheduleEvery::Daily &d) { return repeatChoiceText("daily at %1").arg(timeText(d.time)); },
            [&](const ScheduleEvery::Weekdays &d) { return repeatChoiceText("on weekdays at %1").arg(timeText(d.time)); },
            [&](const ScheduleEvery::Weekly &w) {
                // Both values go in with one arg call, so a "%1" or "%2" inside a stored weekday
                // or time is not taken for a placeholder.
                return repeatChoiceText("every %1 at %2").arg(capitalized(w.weekday), timeText(w.time));
            },
            [&](const ScheduleEvery::Monthly &m) {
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
        // A choice holds no minute for the hourly kind, so it stands for the full hour.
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

std::optional<ScheduleEvery> RepeatChoice::every(bool lit, bool available, const std::optional<QString> &daemonVersion) const
{
    if (!lit || !available)
        return std::nullopt;
    // Works on a copy, so the user's own choice stays on weekdays when daily is sent. Version
    // 0.5.0 gets daily, 0.5.1 gets weekdays, and an unknown version is treated as an old one.
    RepeatChoice sent = *this;
    if (sent.kind == Kind::weekdays && !(daemonVersion && versionAtLeast(*daemonVersion, QStringLiteral("0.5.1"))))
        sent.kind = Kind::daily;
    return sent.every();
}
