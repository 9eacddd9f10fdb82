/*
 * Formats lengths of time with at most two units.
 */
#include "chat/transcript/DurationTexts.h"

#include <cmath>

QString durationText(double seconds)
{
    // Rounding comes before the unit is chosen, so 59.6 gives 1m and not 60s.
    const qint64 total = std::llround(seconds);
    if (total < 60)
        return QStringLiteral("%1s").arg(total);
    if (total < 3600) {
        const qint64 minutes = total / 60, rest = total % 60;
        if (rest == 0)
            return QStringLiteral("%1m").arg(minutes);
        return QStringLiteral("%1m %2s").arg(minutes).arg(rest);
    }
    // Leftover seconds are dropped: 3725 gives 1h 2m.
    return QStringLiteral("%1h %2m").arg(total / 3600).arg(total % 3600 / 60);
}

QString shortDuration(qint64 minutes)
{
    if (minutes < 60 || minutes % 60 != 0)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h").arg(minutes / 60);
}
