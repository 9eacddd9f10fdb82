#include "chat/composer/RepeatChoice.h"

#include "core/Defaults.h"
#include "daemon/wire/Versions.h"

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
    for (const auto kind : {Kind::hourly, Kind::daily, Kind::weekdays, Kind::weekly})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

RepeatChoice RepeatChoice::load(const Defaults &defaults)
{
    RepeatChoice choice;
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

std::optional<ScheduleEvery> RepeatChoice::every(bool lit, bool available,
                                                 const std::optional<QString> &daemonVersion) const
{
    if (!lit || !available)
        return std::nullopt;
    Kind sent = kind;
    if (sent == Kind::weekdays && !(daemonVersion && versionAtLeast(*daemonVersion, QStringLiteral("0.5.1"))))
        sent = Kind::daily;
    switch (sent) {
    case Kind::hourly:
        return ScheduleEvery{ScheduleEvery::Hourly{0}};
    case Kind::daily:
        return ScheduleEvery{ScheduleEvery::Daily{time}};
    case Kind::weekdays:
        return ScheduleEvery{ScheduleEvery::Weekdays{time}};
    case Kind::weekly:
        return ScheduleEvery{ScheduleEvery::Weekly{weekday, time}};
    }
    return std::nullopt;
}
