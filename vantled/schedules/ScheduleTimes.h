#pragma once

// When a schedule runs: its repeat ("every": minutes, hourly, daily, weekdays, weekly or monthly)
// read and checked, and the next time it comes due in the schedule's time zone.

#include "common/Json.h"

#include <cstdint>
#include <optional>
#include <string>

struct ScheduleRepeat {
    enum class Kind { minutes, hourly, daily, weekdays, weekly, monthly };
    Kind kind = Kind::daily;
    int64_t minutes = 0; // minutes: the period
    int minute = 0;      // hourly, and the minute of `time`
    int hour = 0;        // the hour of `time`
    int weekday = 0;     // weekly: 0 is Sunday
    int day = 1;         // monthly: the day of the month (the month's last day when it is shorter)

    // The repeat of an "every" record; nothing when it is not one this daemon runs.
    static std::optional<ScheduleRepeat> read(const json::Value &every);
};

// A time zone name that is safe to hand to the C library and names a zone of this system ("UTC"
// and names under /usr/share/zoneinfo); anything else counts as UTC.
std::string checkedTimeZone(const std::string &zone);

// The first time the repeat comes due strictly after `afterMillis` (ms since 1970, UTC), in the
// time zone `zone`. A repeat by minutes counts its periods from `anchorMillis`.
int64_t nextSlot(const ScheduleRepeat &repeat, const std::string &zone, int64_t anchorMillis, int64_t afterMillis);
