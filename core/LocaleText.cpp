/*
 * Formats numbers, sizes and durations as text and compares names, keeping no state between calls.
 * Where number options matter, they are set on a copy of the caller's locale. Sizes and durations
 * are rounded before their unit is picked, so 59.6 seconds reads "1m" and not "60s".
 */
#include "core/LocaleText.h"

#include <QCollator>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace LocaleText {

QString groupedNumber(qint64 value, const QLocale &locale)
{
    QLocale grouped = locale;
    // The option is cleared because the caller's locale may have it set, which would give "1200"
    // in place of "1,200".
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value);
}

QString byteCount(qint64 bytes, const QLocale &locale)
{
    if (bytes == 0)
        return QCoreApplication::translate("LocaleText", "%1 KB").arg(locale.toString(0));
    if (bytes < 0) {
        // The lowest qint64 has no positive counterpart and negating it would overflow, so the
        // highest one, a single byte short, stands for it.
        const qint64 magnitude = bytes == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -bytes;
        return locale.negativeSign() + byteCount(magnitude, locale);
    }
    if (bytes == 1)
        return QCoreApplication::translate("LocaleText", "1 byte");
    if (bytes < 1000)
        return QCoreApplication::translate("LocaleText", "%1 bytes").arg(locale.toString(bytes));

    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    double value = double(bytes);
    for (int unit = 0; unit < 6; ++unit) {
        value /= 1000.0;
        const int digits = unit == 0 ? 0 : unit == 1 ? 1 : 2;
        const double scale = std::pow(10.0, digits);
        // Rounding comes before the limit test: 999,500 bytes is 999.5 KB, which rounds to 1000
        // and moves on; 0.9995 MB then rounds to 1.0 and reads "1 MB".
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000.0 || unit == 5)
            return QStringLiteral("%1 %2").arg(plain.toString(rounded, 'f', QLocale::FloatingPointShortest),
                                               QString::fromLatin1(units[unit]));
    }
    return {};
}

QString shortDuration(double seconds)
{
    const qint64 total = std::max<qint64>(0, qint64(std::round(seconds)));
    if (total < 60)
        return QStringLiteral("%1s").arg(total);
    if (total < 3600) {
        const qint64 minutes = total / 60;
        const qint64 rest = total % 60;
        return rest == 0 ? QStringLiteral("%1m").arg(minutes) : QStringLiteral("%1m %2s").arg(minutes).arg(rest);
    }
    // Leftover seconds are cut, not rounded: 8130 seconds is 2 hours, 15 minutes and 30 seconds
    // and reads "2h 15m".
    return QStringLiteral("%1h %2m").arg(total / 3600).arg((total % 3600) / 60);
}

int standardCompare(const QString &a, const QString &b, const QLocale &locale)
{
    // Done by hand for the numbers: the platform collator does not compare them as numbers in
    // every locale (the C locale among them).
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = isDigit(a.at(i)), digitB = isDigit(b.at(j));
        qsizetype endA = i, endB = j;
        while (endA < a.size() && isDigit(a.at(endA)) == digitA)
            ++endA;
        while (endB < b.size() && isDigit(b.at(endB)) == digitB)
            ++endB;
        QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
        if (digitA && digitB) {
            // Leading zeros go but one digit stays, so "007" equals "7" and "000" becomes "0".
            // After that the longer run is the larger number, and runs of equal length compare
            // digit by digit, so nothing is converted and no length can overflow.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0)
                return order;
        } else if (const int order = collator.compare(runA, runB); order != 0) {
            return order;
        }
        // Each side advances by its own run, since equal runs can differ in length, as "007" and
        // "7" do.
        i = endA;
        j = endB;
    }
    // At least one name has run out; the one with characters left sorts after, so "web" comes
    // before "web2".
    const qsizetype leftA = a.size() - i, leftB = b.size() - j;
    return leftA == leftB ? 0 : (leftA < leftB ? -1 : 1);
}

} // namespace LocaleText
