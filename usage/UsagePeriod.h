#pragma once

// The three reporting periods of the usage window with the UTC days each covers, and the day
// texts ("YYYY-MM-DD") daemons name their usage rows by.

#include "core/Date.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>
#include <utility>

enum class UsagePeriod { thisMonth, lastMonth, lastWeek };

inline constexpr std::array<UsagePeriod, 3> allUsagePeriods{UsagePeriod::thisMonth, UsagePeriod::lastMonth,
                                                            UsagePeriod::lastWeek};

// "thisMonth", "lastMonth", "lastWeek".
QString usagePeriodName(UsagePeriod period);
inline size_t qHash(UsagePeriod period, size_t seed = 0) noexcept
{
    return ::qHash(int(period), seed);
}

// The first and the last day (both included) the period covers on `now`, by the UTC day.
std::pair<QString, QString> usageDayRange(UsagePeriod period, const Date &now);
// The full month name of the period's first day in `locale` ("March"); none for the last seven days.
std::optional<QString> usageMonthTitle(UsagePeriod period, const Date &now, const QLocale &locale = QLocale());

// The moment `day` ("YYYY-MM-DD"; pieces that are no number are skipped) begins in `zone`; none
// unless exactly three numbers remain.
std::optional<Date> usageDay(const QString &day, const QTimeZone &zone);
// The day text of `date` in `zone`.
QString dayString(const Date &date, const QTimeZone &zone);
