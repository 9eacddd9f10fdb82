#pragma once

// What the row of one daemon-side schedule says under its name: how its last run failed, what it
// does next, or that it is paused; and whether it is active.

#include "core/Date.h"
#include "connection/wire/ScheduleInfo.h"

#include <QString>

namespace ScheduleRowContent {

// The last run failed: its result begins with "failed" (letter case counts).
bool failed(const ScheduleInfo &schedule);
// First that applies: "Last run " and the failed result as the daemon wrote it; the repeat's
// words; the repeat's words, " · next " and the next run relative to `now`; "Paused · " and the
// repeat's words.
QString subtitle(const ScheduleInfo &schedule, const Date &now);
// "clock.arrow.circlepath" while enabled, else "pause.circle".
QString symbol(const ScheduleInfo &schedule);

} // namespace ScheduleRowContent
