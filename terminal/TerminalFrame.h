#pragma once

// When a terminal view takes on the size of the room it is given: at once on its first layout and
// after a pause, at most every 0.1 s while the room keeps changing (a window being resized), and
// never later than 0.25 s into a continuous change; 0.1 s after the last change the final size
// is taken. Each size taken re-flows the grid and may resize the terminal on the server.

#include "core/Clock.h"

#include <QSizeF>

#include <functional>
#include <optional>

class TerminalFrame {
public:
    static constexpr Duration settle = std::chrono::milliseconds(100);
    static constexpr Duration longestWait = std::chrono::milliseconds(250);

    // `apply` takes the room's size.
    explicit TerminalFrame(std::function<void(QSizeF)> apply) : m_apply(std::move(apply)) {}
    ~TerminalFrame() { m_pending.cancel(); }
    TerminalFrame(const TerminalFrame &) = delete;
    TerminalFrame &operator=(const TerminalFrame &) = delete;

    // A layout pass: the room's size and the size the view has now.
    void layout(QSizeF room, QSizeF view);
    bool waiting() const { return m_waitingSince.has_value(); }

private:
    void applySize(QSizeF room);

    std::function<void(QSizeF)> m_apply;
    Duration m_lastChange{0};
    std::optional<Duration> m_waitingSince;
    ClockTimer m_pending;
    // Lets a pending apply see that the frame has gone.
    std::shared_ptr<TerminalFrame *> m_alive = std::make_shared<TerminalFrame *>(this);
};
