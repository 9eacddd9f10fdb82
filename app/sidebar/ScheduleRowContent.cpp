/*
 * Derives a schedule row's second line and symbol from its record alone, keeping no state.
 */
#include "app/sidebar/ScheduleRowContent.h"

#include "app/sidebar/RelativeTime.h"

#include <QCoreApplication>

namespace ScheduleRowContent {

bool failed(const ScheduleInfo &schedule)
{
    return schedule.lastResult && schedule.lastResult->startsWith(QLatin1String("failed"), Qt::CaseSensitive);
}

QString subtitle(const ScheduleInfo &schedule, const Date &now)
{
    // Failure comes before the pause check: a paused schedule whose last run failed shows the
    // failure here, while `symbol` still gives "pause.circle".
    if (failed(schedule))
        return QCoreApplication::translate("ScheduleRow", "Last run ") + *schedule.lastResult;
    const QString summary = schedule.every.summary();
    // A paused schedule shows no next run, even if the record holds one.
    if (!schedule.enabled)
        return QCoreApplication::translate("ScheduleRow", "Paused · ") + summary;
    if (!schedule.nextRunAt)
        return summary;
    return summary + QCoreApplication::translate("ScheduleRow", " · next ") + namedRelativeTime(*schedule.nextRunAt, now);
}

QString symbol(const ScheduleInfo &schedule)
{
    return schedule.enabled ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("pause.circle");
}

} // namespace ScheduleRowContent
