#pragma once

// The live state of one forward, shared by the session's I/O thread (which counts connections and
// bytes and ends it) and the main thread's handle (which reads it, waits for changes and asks it
// to stop). Thread-safe.

#include "core/Async.h"
#include "core/ssh/PortForward.h"

#include <atomic>
#include <mutex>
#include <vector>

class ForwardTraffic {
public:
    explicit ForwardTraffic(quint16 port);

    ForwardStatus status() const;
    // A promise kept once the version differs from `after` (at once when it already does).
    Promise<ForwardStatus> changeAfter(qint64 after);

    // I/O thread.
    void connectionOpened();
    void connectionClosed();
    void sent(quint64 bytes) { m_sent.fetch_add(bytes, std::memory_order_relaxed); }
    void received(quint64 bytes) { m_received.fetch_add(bytes, std::memory_order_relaxed); }
    // A problem to report while running; none clears it.
    void setProblem(std::optional<QString> problem);
    // The forward ended; `why` is kept as its problem when given. The stop promise is kept.
    void end(std::optional<QString> why);
    bool ended() const;

    // Any thread: the wish to end it, and the promise kept when it has ended.
    void requestStop();
    bool stopRequested() const { return m_stopRequested.load(); }
    Promise<void> stopped() const { return m_stopped; }

private:
    void bump(std::unique_lock<std::mutex> &lock);

    mutable std::mutex m_lock;
    ForwardStatus m_status;
    std::vector<std::pair<qint64, Promise<ForwardStatus>>> m_waiters;
    std::atomic<quint64> m_sent{0};
    std::atomic<quint64> m_received{0};
    std::atomic<bool> m_stopRequested{false};
    Promise<void> m_stopped;
};
