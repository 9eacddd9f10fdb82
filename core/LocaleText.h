#pragma once

// Numbers, byte counts and durations written for the user.

#include <QLocale>
#include <QString>

namespace LocaleText {
// The integer with the locale's grouping separators ("1,200").
QString groupedNumber(qint64 value, const QLocale &locale = QLocale());
// A byte count in the file style: powers of 1000, the largest unit that keeps the number below
// 1000; bytes and KB without decimals, MB with one, larger units with two, trailing zeros
// dropped; zero in kilobytes ("0 KB", "1 byte", "999 bytes", "12 KB", "1.2 MB", "1.23 GB").
QString byteCount(qint64 bytes, const QLocale &locale = QLocale());
// A short duration from seconds rounded half away from zero: "45s"; "2m" or "2m 5s"; "1h 0m",
// "2h 15m" (seconds left out from an hour on). Negative durations read as 0.
QString shortDuration(double seconds);
// Orders names as file browsers do: runs of digits by their numeric value ("web 2" before
// "web 10"), the text between them by the user's locale, ignoring letter case. Negative, zero or
// positive; names that differ only in letter case compare equal.
int standardCompare(const QString &a, const QString &b, const QLocale &locale = QLocale());
} // namespace LocaleText
