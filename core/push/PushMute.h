#pragma once

// The end of the mute of this device's notifications as the notification helper reads it: kept
// in a small file of its own ("push-mute.json" in the app's folder), which the helper reads when a
// notification arrives. Also the two ends the mute menu offers.

#include "core/Date.h"

#include <QTimeZone>

#include <optional>

namespace PushMute {
// Stores the end (none: not muted). A failure is logged; the app's own setting still holds it.
void save(const std::optional<Date> &until);
// The stored end; none when there is none or it cannot be read.
std::optional<Date> load();
// The next 08:00 in `zone` after `after`: the same day before 08:00, else the next day.
Date nextMorning(const Date &after, const QTimeZone &zone);
// The end that stands for "until I turn it back on": far enough never to pass.
Date indefinitely();
// Whether a notification arriving at `now` is delivered quietly.
bool quiets(const std::optional<Date> &until, const Date &now);
} // namespace PushMute
