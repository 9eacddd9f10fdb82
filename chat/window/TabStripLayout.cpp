/*
 * Turns ideal tab widths into a row width or into single widths that share the room left after the
 * spacing.
 */
#include "chat/window/TabStripLayout.h"

#include <algorithm>
#include <limits>

double TabStripLayout::wanted(double ideal) const
{
    return std::min(maximum, std::max(ideal, comfortable));
}

double TabStripLayout::size(const QList<double> &ideals, const double *proposed) const
{
    if (ideals.isEmpty())
        return 0;
    double total = spacing * double(ideals.size() - 1);
    for (const double ideal : ideals)
        total += wanted(ideal);
    return proposed && *proposed < total ? *proposed : total;
}

QList<double> TabStripLayout::widths(const QList<double> &ideals, double width) const
{
    const qsizetype n = ideals.size();
    QList<double> want;
    double sum = 0;
    for (const double ideal : ideals) {
        want << wanted(ideal);
        sum += want.last();
    }
    double room = width - spacing * double(std::max<qsizetype>(n - 1, 0));
    double level = std::numeric_limits<double>::infinity();
    if (n > 0 && sum > room) {
        // Start from an equal share, then let tabs narrower than it keep their width and split the
        // rest among the others. Wants of 120, 200 and 220 in a room of 420 give 140, then 300 / 2
        // = 150, so the widths are 120, 150 and 150.
        level = room / double(n);
        qsizetype k = n;
        QList<double> sorted = want;
        std::sort(sorted.begin(), sorted.end());
        for (const double w : sorted) {
            if (level < w)
                break;
            room -= w;
            --k;
            level = k > 0 ? room / double(k) : w;
        }
    }
    // The minimum wins over the level, so in a very narrow row the widths can add up to more than
    // the room.
    QList<double> out;
    for (const double w : want)
        out << std::max(minimum, std::min(level, w));
    return out;
}
