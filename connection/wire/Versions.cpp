/*
 * Turns version texts into lists of numbers and compares two such lists. What follows the first
 * dash plays no part, so "1.4.0-beta" is at least "1.4.0".
 */
#include "connection/wire/Versions.h"

#include <QStringList>

QList<qint64> versionNumbers(const QString &version)
{
    // A leading dash is dropped as an empty piece: "-1.2" gives 1, 2.
    const QStringList parts = version.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    QList<qint64> numbers;
    for (const QString &piece : parts.first().split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        qint64 n = 0;
        // Digits only, with an optional leading "+".
        const QString digits = piece.startsWith(QLatin1Char('+')) ? piece.mid(1) : piece;
        bool allDigits = !digits.isEmpty();
        for (QChar c : digits)
            allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (allDigits)
            n = digits.toLongLong(&ok);
        // Digits too large for qint64 also count 0. The piece keeps its place: "1.x.3" gives 1, 0,
        // 3.
        numbers.append(ok ? n : 0);
    }
    return numbers;
}

bool versionAtLeast(const QString &version, const QString &minimum)
{
    const auto v = versionNumbers(version);
    const auto m = versionNumbers(minimum);
    const qsizetype count = std::max(v.size(), m.size());
    for (qsizetype i = 0; i < count; ++i) {
        // "1.2" equals "1.2.0", and "1.10" is above "1.9" because 10 > 9.
        const qint64 a = i < v.size() ? v[i] : 0;
        const qint64 b = i < m.size() ? m[i] : 0;
        if (a != b)
            return a > b;
    }
    return true;
}
