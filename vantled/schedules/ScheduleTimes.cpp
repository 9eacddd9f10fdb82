#include "vantled/schedules/ScheduleTimes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>

#include <sys/stat.h>

namespace {

constexpr std::array<const char *, 7> weekdayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                      "thursday", "friday", "saturday"};

// "HH:MM" on a 24-hour clock.
bool readClockTime(const json::Value &value, int &hour, int &minute)
{
    const std::string &text = value.asString();
    if (text.size() != 5 || text[2] != ':')
        return false;
    for (int i : {0, 1, 3, 4})
        if (text[size_t(i)] < '0' || text[size_t(i)] > '9')
            return false;
    hour = (text[0] - '0') * 10 + (text[1] - '0');
    minute = (text[3] - '0') * 10 + (text[4] - '0');
    return hour < 24 && minute < 60;
}

// Runs with the process's time zone set to `zone` (the daemon is single-threaded), and puts the
// old one back.
class ZoneScope {
public:
    explicit ZoneScope(const std::string &zone)
    {
        if (const char *old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

int daysInMonth(int year, int month) // month 0-11
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : days[month];
}

// Whether the instant `at` reads as hour:minute on the calendar day of `day` here.
bool readsAs(std::time_t at, const std::tm &day, int hour, int minute)
{
    std::tm local{};
    ::localtime_r(&at, &local);
    return local.tm_year == day.tm_year && local.tm_mon == day.tm_mon && local.tm_mday == day.tm_mday && local.tm_hour == hour
        && local.tm_min == minute;
}

// The local time on the calendar day of `day` (its year, month and day) at hour:minute, as ms. A
// time the clocks skip that day (moving to summer time) is the first moment after the skip; a time
// they pass twice (moving back) is its first passing.
int64_t localAt(const std::tm &day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = day.tm_year;
    t.tm_mon = day.tm_mon;
    t.tm_mday = day.tm_mday;
    t.tm_hour = hour;
    t.tm_min = minute;
    std::optional<std::time_t> first;
    for (int dst : {1, 0}) {
        std::tm probe = t;
        probe.tm_isdst = dst;
        const std::time_t at = std::mktime(&probe);
        if (at != std::time_t(-1) && readsAs(at, day, hour, minute) && (!first || at < *first))
            first = at;
    }
    if (first)
        return int64_t(*first) * 1000;
    // In the skipped hour: the C library lands past it; go back to where the skip ends, the first
    // minute that reads as the time asked for or later on that day.
    std::tm probe = t;
    probe.tm_isdst = -1;
    std::time_t at = std::mktime(&probe);
    const int wanted = hour * 60 + minute;
    for (int step = 0; step < 24 * 60; ++step) {
        const std::time_t earlier = at - 60;
        std::tm local{};
        ::localtime_r(&earlier, &local);
        if (local.tm_mday != day.tm_mday || local.tm_hour * 60 + local.tm_min < wanted)
            break;
        at = earlier;
    }
    return int64_t(at) * 1000;
}

} // namespace

std::optional<ScheduleRepeat> ScheduleRepeat::read(const json::Value &every)
{
    if (!every.isObject())
        return std::nullopt;
    const std::string &kind = every["kind"].asString();
    ScheduleRepeat r;
    if (kind == "minutes") {
        r.kind = Kind::minutes;
        r.minutes = every["minutes"].asInt(0);
        if (!every["minutes"].isInteger() || r.minutes < 1 || r.minutes > 366 * 24 * 60)
            return std::nullopt;
        return r;
    }
    if (kind == "hourly") {
        r.kind = Kind::hourly;
        if (!every["minute"].isInteger() || every["minute"].asInt() < 0 || every["minute"].asInt() > 59)
            return std::nullopt;
        r.minute = int(every["minute"].asInt());
        return r;
    }
    if (!readClockTime(every["time"], r.hour, r.minute))
        return std::nullopt;
    if (kind == "daily") {
        r.kind = Kind::daily;
    } else if (kind == "weekdays") {
        r.kind = Kind::weekdays;
    } else if (kind == "weekly") {
        r.kind = Kind::weekly;
        const auto found = std::find(weekdayNames.begin(), weekdayNames.end(), every["weekday"].asString());
        if (found == weekdayNames.end())
            return std::nullopt;
        r.weekday = int(found - weekdayNames.begin());
    } else if (kind == "monthly") {
        r.kind = Kind::monthly;
        if (!every["day"].isInteger() || every["day"].asInt() < 1 || every["day"].asInt() > 31)
            return std::nullopt;
        r.day = int(every["day"].asInt());
    } else {
        return std::nullopt;
    }
    return r;
}

std::string checkedTimeZone(const std::string &zone)
{
    if (zone.empty() || zone.size() > 64 || zone[0] == '/' || zone.find("..") != std::string::npos)
        return "UTC";
    for (char c : zone)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-'
              || c == '+'))
            return "UTC";
    if (zone == "UTC")
        return zone;
    struct stat info {};
    const std::string file = "/usr/share/zoneinfo/" + zone;
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "UTC";
    return zone;
}

int64_t nextSlot(const ScheduleRepeat &repeat, const std::string &zone, int64_t anchorMillis, int64_t afterMillis)
{
    if (repeat.kind == ScheduleRepeat::Kind::minutes) {
        const int64_t period = repeat.minutes * 60'000;
        if (afterMillis < anchorMillis)
            return anchorMillis;
        return anchorMillis + ((afterMillis - anchorMillis) / period + 1) * period;
    }
    ZoneScope scope(checkedTimeZone(zone));
    const std::time_t after = std::time_t(afterMillis / 1000);
    std::tm local{};
    ::localtime_r(&after, &local);

    if (repeat.kind == ScheduleRepeat::Kind::hourly) {
        // This hour's minute, else the next hours'.
        for (int h = 0; h < 50; ++h) {
            std::tm t = local;
            t.tm_hour += h;
            t.tm_min = repeat.minute;
            t.tm_sec = 0;
            t.tm_isdst = -1;
            const int64_t at = int64_t(std::mktime(&t)) * 1000;
            if (at > afterMillis)
                return at;
        }
        return afterMillis + 3'600'000;
    }

    // Day by day from today, for at most a little over a year.
    for (int d = 0; d < 400; ++d) {
        std::tm day = local;
        day.tm_mday += d;
        day.tm_hour = 12; // midday: no time change moves it off its date
        day.tm_min = day.tm_sec = 0;
        day.tm_isdst = -1;
        std::mktime(&day);
        bool fits = true;
        switch (repeat.kind) {
        case ScheduleRepeat::Kind::weekdays:
            fits = day.tm_wday >= 1 && day.tm_wday <= 5;
            break;
        case ScheduleRepeat::Kind::weekly:
            fits = day.tm_wday == repeat.weekday;
            break;
        case ScheduleRepeat::Kind::monthly:
            fits = day.tm_mday == std::min(repeat.day, daysInMonth(day.tm_year + 1900, day.tm_mon));
            break;
        default:
            break;
        }
        if (!fits)
            continue;
        const int64_t at = localAt(day, repeat.hour, repeat.minute);
        if (at > afterMillis)
            return at;
    }
    return afterMillis + 86'400'000;
}
