#pragma once

// The road from a daemon session's listener, called on the core layer's thread, to the
// connection on the main thread: the listener turns each callback into one DaemonMessage and puts
// it into an unbounded stream; one event task per session reads the stream on the main thread in
// the order the daemon sent the messages.

#include "core/daemon/DaemonSessionProtocol.h"
#include "connection/wire/SessionEvent.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"

#include <QList>
#include <QString>

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// What a daemon session's stream carries to its connection.
struct DaemonMessage {
    struct Event {
        EventEnvelope envelope;
    };
    // Any notification but "sessions.changed"; params unparsed.
    struct Notification {
        QString method;
        QString params;
    };
    // A terminal's output, decoded on the session's thread.
    struct Output {
        TerminalOutput output;
    };
    struct SessionsChanged {
        QList<SessionInfo> sessions;
    };
    struct Disconnected {
        QString reason;
    };
    std::variant<Event, Notification, Output, SessionsChanged, Disconnected> value;
};

// A multi-producer, single-consumer queue without a bound. Fed from any thread, read by one
// coroutine on the main thread. After finish() nothing more is accepted; what was put in before
// is still delivered, then the reader sees the end.
class EventStream {
public:
    // How many queued messages the reader takes in a row before it lets the main thread's other
    // work run; a long burst never blocks the event loop.
    static constexpr int burst = 256;

    // Any thread. Ignored after finish().
    void yield(DaemonMessage message);
    // Any thread; idempotent.
    void finish();
    bool isFinished() const;

    struct Next {
        EventStream *stream;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        std::optional<DaemonMessage> await_resume();
    };
    // Main thread: the next message, or none once the stream finished and was read out.
    Next next() { return Next{this}; }

private:
    void wake(std::coroutine_handle<> handle);

    mutable std::mutex m_lock;
    std::deque<DaemonMessage> m_queue;
    bool m_finished = false;
    std::coroutine_handle<> m_waiter;
    int m_inARow = 0; // reader side only
};

// The listener of one daemon session: decodes on the core layer's thread and feeds the stream.
// Holds nothing of the connection. Released, it finishes the stream.
class EventSink final : public DaemonListener {
public:
    explicit EventSink(std::shared_ptr<EventStream> stream) : continuation(std::move(stream)) {}
    ~EventSink() override;

    void event(QString json) override;
    void notification(QString method, QString params) override;
    void terminalOutput(QString terminalId, qint64 offset, QByteArray bytes) override;
    void disconnected(QString reason) override;

    const std::shared_ptr<EventStream> continuation;
};
