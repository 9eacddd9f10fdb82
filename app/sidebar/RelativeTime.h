#pragma once

// Times written relative to the present: the short time of a sidebar row and the worded time of
// a schedule's next run.

#include "core/Date.h"

#include <QString>

// "now" when the two are less than a minute apart; else how long before `now` the earlier of the
// two lies, in the largest whole unit: "5m ago", "3h ago", "2d ago", "3w ago", "4mo ago", "2y ago".
// A date ahead of `now` therefore reads as the present.
QString rowTimeText(const Date &date, const Date &now);

// `date` in words relative to `now`: "now" within a minute; "in 5 minutes", "in 1 hour",
// "tomorrow", "in 3 days", "next week", "in 2 weeks", "next month", "in 5 months", "next year",
// "in 2 years"; and the same ago ("5 minutes ago", "yesterday", "last week", …) for the past.
QString namedRelativeTime(const Date &date, const Date &now);
