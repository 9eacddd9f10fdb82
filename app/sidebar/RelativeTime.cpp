/*
 * Turns the distance between two dates into a phrase, as a terse age or as worded text that also
 * covers the future. Both functions work in seconds, return "now" below a minute, then pick the
 * largest unit that fits and round down. Units have fixed lengths, so calendar boundaries play no
 * part.
 */
#include "app/sidebar/RelativeTime.h"

#include <QCoreApplication>

#include <cmath>

namespace {

constexpr double minute = 60;
constexpr double hour = 60 * minute;
constexpr double day = 24 * hour;
constexpr double week = 7 * day;
constexpr double month = 30 * day;
constexpr double year = 365 * day;

QString relativeTimeText(const char *text)
{
    // The lookup runs on each call, so tables can hold the source text and the wording follows the
    // translators installed at that moment.
    return QCoreApplication::translate("RelativeTime", text);
}

} // namespace

QString rowTimeText(const Date &date, const Date &now)
{
    const double apart = now.secondsSince(date);
    if (std::abs(apart) < minute)
        return relativeTimeText("now");
    // The earlier of the two, relative to now: a date ahead reads as the present.
    const double ago = std::max(0.0, apart);
    // Rounds down: 7,260 s gives floor(7260 / 3600) = 2, hence "2h ago".
    const auto whole = [ago](double unit) { return static_cast<qint64>(std::floor(ago / unit)); };
    // Reached with a small value only when `date` lies a minute or more ahead, because `ago` was
    // then raised to 0.
    if (ago < minute)
        return relativeTimeText("now");
    if (ago < hour)
        return relativeTimeText("%1m ago").arg(whole(minute));
    if (ago < day)
        return relativeTimeText("%1h ago").arg(whole(hour));
    if (ago < week)
        return relativeTimeText("%1d ago").arg(whole(day));
    if (ago < month)
        return relativeTimeText("%1w ago").arg(whole(week));
    // Months count 30 days and years 365, so 364 days read as "12mo ago".
    if (ago < year)
        return relativeTimeText("%1mo ago").arg(whole(month));
    return relativeTimeText("%1y ago").arg(whole(year));
}

QString namedRelativeTime(const Date &date, const Date &now)
{
    const double ahead = date.secondsSince(now);
    const double span = std::abs(ahead);
    if (span < minute)
        return relativeTimeText("now");
    const bool future = ahead > 0;
    struct Unit {
        double seconds;
        const char *one; // "in 1 minute" / "1 minute ago", or the unit's own word
        const char *oneAgo;
        const char *many; // "in %1 minutes"
        const char *manyAgo;
    };
    // Ascending order matters: the loop below keeps the last unit that fits.
    static const Unit units[] = {
        {minute, "in 1 minute", "1 minute ago", "in %1 minutes", "%1 minutes ago"},
        {hour, "in 1 hour", "1 hour ago", "in %1 hours", "%1 hours ago"},
        {day, "tomorrow", "yesterday", "in %1 days", "%1 days ago"},
        {week, "next week", "last week", "in %1 weeks", "%1 weeks ago"},
        {month, "next month", "last month", "in %1 months", "%1 months ago"},
        {year, "next year", "last year", "in %1 years", "%1 years ago"},
    };
    const Unit *unit = &units[0];
    for (const Unit &candidate : units)
        if (span >= candidate.seconds)
            unit = &candidate;
    // At least 1, as spans under a minute have returned. 47 hours ahead gives day and n = 1,
    // "tomorrow"; 23 hours stays "in 23 hours" even across midnight.
    const auto n = static_cast<qint64>(std::floor(span / unit->seconds));
    if (n == 1)
        return relativeTimeText(future ? unit->one : unit->oneAgo);
    return relativeTimeText(future ? unit->many : unit->manyAgo).arg(n);
}
