#pragma once

// FrameBudget: the share of a frame that work done in parts may take. The work starts the budget,
// does a part, and goes on with the next while time is left; what is left over waits for the
// next frame. The time is the monotonic clock's (what the parts really cost, not the app clock),
// or, for tests, whatever the budget is handed.

#include <QtGlobal>

#include <functional>

class FrameBudget {
public:
    // The monotonic time in nanoseconds.
    using Now = std::function<qint64()>;

    explicit FrameBudget(double seconds);

    // Replaces the monotonic clock (tests stand in for what the parts cost).
    void setNow(Now now) { m_now = std::move(now); }
    void start();
    // Time is left for another part.
    bool left() const;

private:
    qint64 m_budget;
    qint64 m_begun = 0;
    Now m_now;
};
