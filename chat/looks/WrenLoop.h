#pragma once

// The timing of a wren's animation: the frames loop on the wall clock, shifted by the chat's phase,
// so every picture of one chat shows the same frame at the same moment.

#include <QList>

namespace WrenLoop {

// The loop's length in milliseconds; a duration below 1 counts as 1.
qint64 total(const QList<qint64> &ms);
// 0, then each frame's running end over the total; one more than there are frames, the last 1.
QList<double> keyTimes(const QList<qint64> &ms);

struct Position {
    int frame = 0;
    // Milliseconds until the next frame begins.
    qint64 untilNext = 0;
    bool operator==(const Position &) const = default;
};
// The frame shown at a wall time (seconds since the reference date) for a phase offset (seconds).
Position at(const QList<qint64> &ms, double wallSeconds, double offset);

} // namespace WrenLoop
