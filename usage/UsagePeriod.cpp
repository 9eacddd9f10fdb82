/*
 * Turns a reporting period and a moment into a range of day texts, and converts between day texts
 * and moments. The ranges are worked out on QDate values of the UTC day, which leaves month
 * lengths and year ends to Qt's calendar. The month title is found by reading the first day of
 * such a range back through usageDay.
 */
#include "usage/UsagePeriod.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

QString usagePeriodName(UsagePeriod period)
{
    switch (period) {
    case UsagePeriod::thisMonth:
        return QStringLiteral("thisMonth");
    case UsagePeriod::lastMonth:
        return QStringLiteral("lastMonth");
    case UsagePeriod::lastWeek:
        return QStringLiteral("lastWeek");
    }
    return {};
}

namespace {
QString dayText(const QDate &d)
{
    // An invalid date is written "0000-00-00", which usageDay reads as none.
    return QString::asprintf("%04d-%02d-%02d", d.isValid() ? d.year() : 0, d.isValid() ? d.month() : 0,
                             d.isValid() ? d.day() : 0);
}
} // namespace

QString dayString(const Date &date, const QTimeZone &zone)
{
    return dayText(date.toQDateTime().toTimeZone(zone).date());
}

std::pair<QString, QString> usageDayRange(UsagePeriod period, const Date &now)
{
    const QDate today = now.toQDateTime().toUTC().date();
    const QDate monthStart(today.year(), today.month(), 1);
    switch (period) {
    case UsagePeriod::thisMonth:
        return {dayText(monthStart), dayText(today)};
    case UsagePeriod::lastMonth:
        // Both steps start from the first of the month, a day every month has: on 2025-03-31 the
        // range is 2025-02-01 to 2025-02-28, and in January it falls in the year before.
        return {dayText(monthStart.addMonths(-1)), dayText(monthStart.addDays(-1))};
    case UsagePeriod::lastWeek:
        // Six days back, since today counts as the seventh.
        return {dayText(today.addDays(-6)), dayText(today)};
    }
    return {};
}

std::optional<QString> usageMonthTitle(UsagePeriod period, const Date &now, const QLocale &locale)
{
    if (period == UsagePeriod::lastWeek)
        return std::nullopt;
    const auto first = usageDay(usageDayRange(period, now).first, QTimeZone::utc());
    if (!first)
        return std::nullopt;
    return locale.standaloneMonthName(first->toQDateTime().toUTC().date().month(), QLocale::LongFormat);
}

std::optional<Date> usageDay(const QString &day, const QTimeZone &zone)
{
    QList<int> numbers;
    for (const QString &piece : day.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.toInt(&ok, 10);
        if (ok)
            numbers.append(n);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    const QDate date(numbers[0], numbers[1], numbers[2]);
    // Three numbers may still be no date, such as 2025-02-30.
    if (!date.isValid())
        return std::nullopt;
    return Date::fromQDateTime(QDateTime(date, QTime(0, 0), zone));
}
