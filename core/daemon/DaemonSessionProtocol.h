#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// What the app implements to hear a daemon session: one chat event as JSON text (an
// EventEnvelope object), a notification's method and params as JSON text, and the end of the
// session. Called on the transport's thread, one call at a time, in the order the daemon sent
// the messages; disconnected() comes last and only once, and nothing follows it. A listener
// hears nothing of a session whose opening failed.
class DaemonListener {
public:
    virtual ~DaemonListener() = default;
    virtual void event(QString json) = 0;
    virtual void notification(QString method, QString params) = 0;
    // A "terminal.output" in the daemon's own form, its bytes decoded already on the transport's
    // thread. A listener that does not take it here hears it as that notification.
    virtual void terminalOutput(QString terminalId, qint64 offset, QByteArray bytes);
    virtual void disconnected(QString reason) = 0;
};

// An open session with the daemon on a server (see docs/daemon-protocol.md).
class DaemonSessionProtocol {
public:
    virtual ~DaemonSessionProtocol() = default;

    // Sends one request: the method name and its params as JSON text (an object or an array;
    // empty text sends none). Returns the reply's result as JSON text. Several calls may be
    // outstanding at once. Await on the main thread; the caller resumes there.
    // Throws CoreError::daemonError(code, message, detail) for the daemon's error reply and
    // CoreError::notConnected when the session has ended or ends before the reply.
    virtual QCoro::Task<QString> call(QString method, QString params) = 0;

    // Ends the session: outstanding and later calls fail with CoreError::notConnected, then the
    // listener hears disconnected(). Never throws, never blocks; any thread; idempotent.
    virtual void close() noexcept = 0;

    // Whether the session is still open: false from the moment its end is known (the daemon's
    // side closed, or close() was called), which is before its outstanding calls fail and before
    // the listener hears disconnected(). Any thread.
    virtual bool isOpen() const = 0;

    // The daemon's greeting as JSON text (the hello record), readable as soon as the session is open.
    virtual QString hello() const = 0;
};
