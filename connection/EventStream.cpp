/*
 * Passes daemon callbacks to one reader coroutine through a locked queue. The sink decodes a
 * callback and yields a message; yielding queues it and, if the reader is parked, posts its
 * resumption to the event loop. The reader parks only when the queue is empty and the stream isn't
 * finished, and after the finish it drains the queue before it sees the end.
 */
#include "connection/EventStream.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/Replies.h"

#include <QCoreApplication>
#include <QMetaObject>

void EventStream::yield(DaemonMessage message)
{
    std::coroutine_handle<> waiter;
    {
        std::lock_guard guard(m_lock);
        if (m_finished)
            return;
        m_queue.push_back(std::move(message));
        // Taken out under the lock, so the reader is resumed once per wait: of two quick yields,
        // the second finds no waiter and just queues.
        waiter = std::exchange(m_waiter, nullptr);
    }
    if (waiter)
        wake(waiter);
}

void EventStream::finish()
{
    std::coroutine_handle<> waiter;
    {
        std::lock_guard guard(m_lock);
        if (m_finished)
            return;
        m_finished = true;
        waiter = std::exchange(m_waiter, nullptr);
    }
    if (waiter)
        wake(waiter);
}

bool EventStream::isFinished() const
{
    std::lock_guard guard(m_lock);
    return m_finished;
}

void EventStream::wake(std::coroutine_handle<> handle)
{
    // Always through the event loop: the reader resumes on the main thread, never inside a
    // producer's call.
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

bool EventStream::Next::await_ready()
{
    std::lock_guard guard(stream->m_lock);
    // With messages waiting, 256 are taken without suspending; the 257th call returns false
    // although the queue isn't empty, and await_suspend() starts the count again.
    if (stream->m_inARow < burst && (!stream->m_queue.empty() || stream->m_finished)) {
        ++stream->m_inARow;
        return true;
    }
    return false;
}

void EventStream::Next::await_suspend(std::coroutine_handle<> handle)
{
    bool ready;
    {
        std::lock_guard guard(stream->m_lock);
        stream->m_inARow = 0;
        // Checked again under the lock, since a message may have come after await_ready(). Without
        // this the reader would park with that message queued and sleep until another arrived.
        ready = !stream->m_queue.empty() || stream->m_finished;
        if (!ready)
            stream->m_waiter = handle;
    }
    if (ready)
        stream->wake(handle); // a long burst: let the other work of the main thread run first
}

std::optional<DaemonMessage> EventStream::Next::await_resume()
{
    std::lock_guard guard(stream->m_lock);
    // The reader gets here with a message queued or the stream finished, and nobody else takes
    // messages, so an empty queue means the end.
    if (stream->m_queue.empty())
        return std::nullopt;
    DaemonMessage message = std::move(stream->m_queue.front());
    stream->m_queue.pop_front();
    return message;
}

// ---- The listener ----

EventSink::~EventSink()
{
    // Lets the reader end even if disconnected() was never called; after it, this does nothing.
    continuation->finish();
}

void EventSink::event(QString json)
{
    try {
        continuation->yield({DaemonMessage::Event{daemonJSONDecoder.decode<EventEnvelope>(json.toUtf8())}});
    } catch (...) {
        // Dropped: the chat's next attach replays what it missed.
        qCWarning(lcDaemon, "an event that doesn't read was dropped: %s", qUtf8Printable(errorText(std::current_exception())));
    }
}

void EventSink::notification(QString method, QString params)
{
    if (method == QLatin1String(DaemonNotifications::SessionsChanged::name)) {
        try {
            auto changed = daemonJSONDecoder.decode<DaemonNotifications::SessionsChanged>(params.toUtf8());
            continuation->yield({DaemonMessage::SessionsChanged{std::move(changed.sessions)}});
        } catch (...) {
            // Dropped: the next list refresh or change brings the chats.
            qCWarning(lcDaemon, "a sessions.changed that doesn't read was dropped: %s",
                      qUtf8Printable(errorText(std::current_exception())));
        }
        // Also reached after a failed decode, so an unreadable list isn't passed on as a plain
        // notification.
        return;
    }
    continuation->yield({DaemonMessage::Notification{std::move(method), std::move(params)}});
}

void EventSink::terminalOutput(QString terminalId, qint64 offset, QByteArray bytes)
{
    continuation->yield({DaemonMessage::Output{TerminalOutput{std::move(terminalId), offset, {}, std::move(bytes)}}});
}

void EventSink::disconnected(QString reason)
{
    // Must come before finish(), after which the stream would ignore the reason.
    continuation->yield({DaemonMessage::Disconnected{std::move(reason)}});
    continuation->finish();
}
