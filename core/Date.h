#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <cmath>
#include <compare>

// A point in time as seconds since 2001-01-01 00:00:00 UTC, kept as a double so that the
// fraction of a second survives a round trip through the saved files unchanged.
struct Date {
    static constexpr double referenceUnixSeconds = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static Date fromReference(double seconds) { return Date{seconds}; }
    static Date fromUnix(double seconds) { return Date{seconds - referenceUnixSeconds}; }
    static Date fromQDateTime(const QDateTime &time) { return fromUnix(static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0); }

    double unixSeconds() const { return secondsSinceReferenceDate + referenceUnixSeconds; }
    QDateTime toQDateTime() const
    {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(unixSeconds() * 1000.0)), Qt::UTC);
    }
    Date addingSeconds(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    // Seconds from `other` to this date (positive when this one is later).
    double secondsSince(const Date &other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }

    auto operator<=>(const Date &) const = default;
    bool operator==(const Date &) const = default;
};

inline size_t qHash(const Date &date, size_t seed = 0) noexcept
{
    return qHash(date.secondsSinceReferenceDate == 0 ? 0.0 : date.secondsSinceReferenceDate, seed);
}
