#pragma once

// How long ago something was last checked, in a short form for tooltips and a long one for
// accessibility labels.

#include "core/Date.h"

#include <QString>

#include <optional>

// "Not checked yet" without a date; "Checked just now" under a minute (or for a date ahead of
// `now`); else "Checked 5 min ago" (short) or "Checked 5 minutes ago" (long), in minutes, hours or
// days, each rounded down.
QString checkedAgoText(const std::optional<Date> &checked, const Date &now, bool longForm);
