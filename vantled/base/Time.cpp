/*
 * Formats Unix milliseconds through gmtime_r, so the process's time zone plays no part:
 * 1740830400250 gives 2025-03-01T12:00:00.250Z and the day 2025-03-01.
 */
#include "vantled/base/Time.h"

#include <cstdio>
#include <ctime>

std::string isoTime(int64_t unixMillis)
{
    const time_t seconds = time_t(unixMillis / 1000);
    const int millis = int(unixMillis % 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    return text;
}

std::string utcDay(int64_t unixMillis)
{
    const time_t seconds = time_t(unixMillis / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}
