/*
 * Reads both clocks through one helper that cuts to whole milliseconds: 1 s and 2,999,999 ns give
 * 1002.
 */
#include "vantled/base/Clock.h"

#include <time.h>

namespace {
int64_t millis(clockid_t id)
{
    timespec t{};
    ::clock_gettime(id, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}
} // namespace

int64_t SystemClock::wallMillis() const
{
    return millis(CLOCK_REALTIME);
}

int64_t SystemClock::monotonicMillis() const
{
    return millis(CLOCK_BOOTTIME);
}
