#pragma once

// The daemon's one source of time: wall time for the dates it records, and a monotonic time for
// its timers. Tests use ManualClock and move time themselves.

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970 (UTC).
    virtual int64_t wallMillis() const = 0;
    // Milliseconds of a clock that never goes back and keeps counting through suspend.
    virtual int64_t monotonicMillis() const = 0;
};

class SystemClock : public Clock {
public:
    int64_t wallMillis() const override;
    int64_t monotonicMillis() const override;
};

class ManualClock : public Clock {
public:
    int64_t wallMillis() const override { return m_wall; }
    int64_t monotonicMillis() const override { return m_monotonic; }
    void advance(int64_t ms)
    {
        m_wall += ms;
        m_monotonic += ms;
    }
    void setWall(int64_t ms) { m_wall = ms; }

private:
    int64_t m_wall = 1'700'000'000'000;
    int64_t m_monotonic = 1'000'000;
};
