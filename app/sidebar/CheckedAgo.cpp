/*
 * Puts the time since a check into words by cutting it to whole minutes and then choosing the
 * largest unit that fits.
 */
#include "app/sidebar/CheckedAgo.h"

#include <cmath>

QString checkedAgoText(const std::optional<Date> &checked, const Date &now, bool longForm)
{
    if (!checked)
        return QStringLiteral("Not checked yet");
    // Cut toward zero: 59 seconds give 0, and a date 90 seconds ahead gives -1; both read "just
    // now".
    const auto minutes = static_cast<qint64>(std::trunc(now.secondsSince(*checked) / 60.0));
    if (minutes <= 0)
        return QStringLiteral("Checked just now");
    qint64 number = minutes;
    QString shortUnit = QStringLiteral("min");
    QString longUnit = QStringLiteral("minute");
    // Days are tested first, as 1440 minutes would also pass the hour test: 1439 gives 23 hr, 1440
    // gives 1 d.
    if (minutes >= 1440) {
        number = minutes / 1440;
        shortUnit = QStringLiteral("d");
        longUnit = QStringLiteral("day");
    } else if (minutes >= 60) {
        number = minutes / 60;
        shortUnit = QStringLiteral("hr");
        longUnit = QStringLiteral("hour");
    }
    QString unit = shortUnit;
    if (longForm)
        unit = number == 1 ? longUnit : longUnit + QLatin1Char('s');
    return QStringLiteral("Checked ") + QString::number(number) + QLatin1Char(' ') + unit + QStringLiteral(" ago");
}
