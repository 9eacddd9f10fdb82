/*
 * Converts schedules between the daemon's JSON and typed records, and words a repeat for display.
 * ScheduleInfo::fromJson reads the whole record and hands its "every" member to
 * ScheduleEvery::fromJson, which picks a variant alternative from the "kind" text. toJson, summary
 * and qHash then branch on the alternative held, so a new kind of repeat has to be added to each
 * of them as well as to the reader.
 */
#include "connection/wire/ScheduleInfo.h"

#include <QCoreApplication>

// The kind is read first because it decides which other members are required. A "daily" repeat
// needs "time" but no "minutes", for example, and members belonging to other kinds are not looked
// at.
ScheduleEvery ScheduleEvery::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    const QString kind = o.required<QString>("kind");
    if (kind == QLatin1String("minutes"))
        return ScheduleEvery{Minutes{o.required<qint64>("minutes")}};
    if (kind == QLatin1String("hourly"))
        return ScheduleEvery{Hourly{o.required<qint64>("minute")}};
    if (kind == QLatin1String("daily"))
        return ScheduleEvery{Daily{o.required<QString>("time")}};
    if (kind == QLatin1String("weekdays"))
        return ScheduleEvery{Weekdays{o.required<QString>("time")}};
    if (kind == QLatin1String("weekly")) {
        // Taken before the time, so when both are missing the weekday is the one reported.
        QString weekday = o.required<QString>("weekday");
        return ScheduleEvery{Weekly{std::move(weekday), o.required<QString>("time")}};
    }
    if (kind == QLatin1String("monthly")) {
        const qint64 day = o.required<qint64>("day");
        return ScheduleEvery{Monthly{day, o.required<QString>("time")}};
    }
    // A kind without a branch above is not an error, which keeps a schedule with a newer repeat
    // readable. Its text and other members are not kept.
    return ScheduleEvery{Unknown{}};
}

// Writes the keys that fromJson reads for the same kind, so a known repeat survives a round trip.
// Unknown goes out as the kind "unknown" alone, which reads back as Unknown.
QJsonObject ScheduleEvery::toJson() const
{
    DaemonObjectWriter w;
    if (const auto *m = as<Minutes>())
        w.put("kind", QStringLiteral("minutes")).put("minutes", m->minutes);
    else if (const auto *h = as<Hourly>())
        w.put("kind", QStringLiteral("hourly")).put("minute", h->minute);
    else if (const auto *d = as<Daily>())
        w.put("kind", QStringLiteral("daily")).put("time", d->time);
    else if (const auto *wd = as<Weekdays>())
        w.put("kind", QStringLiteral("weekdays")).put("time", wd->time);
    else if (const auto *wk = as<Weekly>())
        w.put("kind", QStringLiteral("weekly")).put("weekday", wk->weekday).put("time", wk->time);
    else if (const auto *mo = as<Monthly>())
        w.put("kind", QStringLiteral("monthly")).put("day", mo->day).put("time", mo->time);
    else
        w.put("kind", QStringLiteral("unknown"));
    return w.object();
}

namespace {

// Each word's first letter upper case, the rest lower case.
QString capitalisedWords(const QString &text)
{
    // Lowering everything first means only the first letters need changing below: "FRIDAY" becomes
    // "friday", then "Friday".
    QString out = text.toLower();
    bool startOfWord = true;
    for (QChar &c : out) {
        // Only white space starts a new word, so a letter after a hyphen stays lower case.
        if (c.isSpace()) {
            startOfWord = true;
        } else {
            if (startOfWord)
                c = c.toUpper();
            startOfWord = false;
        }
    }
    return out;
}

} // namespace

// The numbered places let a translation reorder the parts. The context "ScheduleEvery" and the
// English texts together are the lookup key, so changing either one loses the existing
// translation.
QString ScheduleEvery::summary() const
{
    if (const auto *m = as<Minutes>())
        return QCoreApplication::translate("ScheduleEvery", "Every %1 minutes").arg(m->minutes);
    // Pads to two digits in base 10: minute 5 gives "Hourly at :05", minute 30 gives "Hourly at
    // :30".
    if (const auto *h = as<Hourly>())
        return QCoreApplication::translate("ScheduleEvery", "Hourly at :%1").arg(h->minute, 2, 10, QLatin1Char('0'));
    if (const auto *d = as<Daily>())
        return QCoreApplication::translate("ScheduleEvery", "Daily at %1").arg(d->time);
    if (const auto *wd = as<Weekdays>())
        return QCoreApplication::translate("ScheduleEvery", "Weekdays at %1").arg(wd->time);
    // Both texts go in with one call, so a percent sign inside the weekday is not taken for a
    // place to fill. "friday" and "18:30" give "Fridays at 18:30".
    if (const auto *wk = as<Weekly>())
        return QCoreApplication::translate("ScheduleEvery", "%1s at %2").arg(capitalisedWords(wk->weekday), wk->time);
    // Chained calls fill the lowest number first: day 15 takes %1, then the time takes %2.
    if (const auto *mo = as<Monthly>())
        return QCoreApplication::translate("ScheduleEvery", "Monthly on day %1 at %2").arg(mo->day).arg(mo->time);
    return QCoreApplication::translate("ScheduleEvery", "Custom schedule");
}

// A missing required member fails the whole schedule. The optional ones stay empty when absent,
// which keeps "not sent" apart from a sent false or an empty map.
ScheduleInfo ScheduleInfo::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    ScheduleInfo info;
    info.id = o.required<QString>("id");
    info.name = o.required<QString>("name");
    info.agent = o.required<QString>("agent");
    info.cwd = o.required<QString>("cwd");
    info.prompt = o.required<QString>("prompt");
    info.every = o.required<ScheduleEvery>("every");
    info.timeZone = o.required<QString>("timeZone");
    info.permissions = o.optional<Permissions>("permissions");
    info.config = o.optional<QMap<QString, JSONValue>>("config");
    info.goal = o.optional<bool>("goal");
    info.freshSession = o.optional<bool>("freshSession");
    info.enabled = o.required<bool>("enabled");
    info.nextRunAt = o.optional<Date>("nextRunAt");
    info.lastRunAt = o.optional<Date>("lastRunAt");
    info.lastResult = o.optional<QString>("lastResult");
    info.lastSessionId = o.optional<QString>("lastSessionId");
    info.keys = o.optional<StringMap>("keys");
    info.chatId = o.optional<QString>("chatId");
    return info;
}

size_t qHash(const ScheduleEvery &value, size_t seed) noexcept
{
    // The index goes in first because alternatives can hold equal fields: Daily and Weekdays at
    // "09:00" differ only by it.
    seed = daemonHashCombine(seed, value.value.index());
    return std::visit(
        [seed](const auto &repeat) -> size_t {
            using T = std::decay_t<decltype(repeat)>;
            // The branches are chosen at compile time, so each one may name fields that the other
            // alternatives lack. Unknown has no fields and falls to the last branch, where the
            // index alone makes the hash.
            if constexpr (std::is_same_v<T, ScheduleEvery::Minutes>)
                return daemonHashMulti(seed, repeat.minutes);
            else if constexpr (std::is_same_v<T, ScheduleEvery::Hourly>)
                return daemonHashMulti(seed, repeat.minute);
            else if constexpr (std::is_same_v<T, ScheduleEvery::Daily> || std::is_same_v<T, ScheduleEvery::Weekdays>)
                return daemonHashMulti(seed, repeat.time);
            else if constexpr (std::is_same_v<T, ScheduleEvery::Weekly>)
                return daemonHashMulti(seed, repeat.weekday, repeat.time);
            else if constexpr (std::is_same_v<T, ScheduleEvery::Monthly>)
                return daemonHashMulti(seed, repeat.day, repeat.time);
            else
                return seed;
        },
        value.value);
}

// Covers the same fields as the defaulted comparison. A field that is left out of that comparison
// must be left out here too, or equal records could hash differently.
size_t qHash(const ScheduleInfo &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.id, value.name, value.agent, value.cwd, value.prompt, value.every, value.timeZone,
                           value.permissions, value.config, value.goal, value.freshSession, value.enabled, value.nextRunAt,
                           value.lastRunAt, value.lastResult, value.lastSessionId, value.keys, value.chatId);
}
