/*
 * Places a wall time within a repeating list of frame durations; the functions all raise a
 * duration to at least 1 ms, so totals, key times and positions agree.
 */
#include "chat/looks/WrenLoop.h"

#include <algorithm>
#include <cmath>

namespace WrenLoop {

qint64 total(const QList<qint64> &ms)
{
    qint64 sum = 0;
    for (const qint64 d : ms)
        sum += std::max<qint64>(1, d);
    return sum;
}

QList<double> keyTimes(const QList<qint64> &ms)
{
    const double whole = double(total(ms));
    QList<double> times{0};
    qint64 running = 0;
    for (const qint64 d : ms) {
        running += std::max<qint64>(1, d);
        times << double(running) / whole;
    }
    if (!ms.isEmpty())
        times.last() = 1;
    return times;
}

Position at(const QList<qint64> &ms, double wallSeconds, double offset)
{
    if (ms.isEmpty())
        return {};
    const qint64 whole = total(ms);
    double phase = std::fmod((wallSeconds + offset) * 1000.0, double(whole));
    // std::fmod keeps the sign of its first argument, so a time before zero needs one loop added:
    // in a 1000 ms loop, -300 becomes 700.
    if (phase < 0)
        phase += double(whole);
    qint64 end = 0;
    for (int i = 0; i < ms.size(); ++i) {
        end += std::max<qint64>(1, ms.at(i));
        if (phase < double(end))
            return {i, std::max<qint64>(1, qint64(std::ceil(double(end) - phase)))};
    }
    return {int(ms.size()) - 1, 1};
}

} // namespace WrenLoop
