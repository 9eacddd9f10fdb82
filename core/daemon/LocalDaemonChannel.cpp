/*
 * Connects to a daemon's local socket and offers the connection as a DaemonChannel. The channel is
 * a thin handle: its calls are queued to an endpoint object on one shared I/O thread, which owns
 * the socket and all state, so no lock is needed and calls from one thread take effect in order.
 * connect() yields a channel only once the socket is connected. Bytes, or an end, that come before
 * start() are kept until the receiver is there.
 */
#include "core/daemon/LocalDaemonChannel.h"

#include "core/Async.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QMetaObject>
#include <QThread>


namespace {
QString channelText(const char *text)
{
    return QCoreApplication::translate("LocalDaemonChannel", text);
}

// The one I/O thread of all local channels: started on first use, stopped when the application
// object goes away.
QThread *ioThread()
{
    static QThread *thread = [] {
        auto *t = new QThread;
        t->setObjectName(QStringLiteral("local daemon I/O"));
        t->start();
        // A post routine is a plain function pointer, so this lambda can't capture; it reaches the
        // thread through the static variable, which is set long before the routine runs.
        qAddPostRoutine([] {
            thread->quit();
            thread->wait();
        });
        return t;
    }();
    return thread;
}
} // namespace

// The I/O side of one channel; lives on the I/O thread and is touched only there.
class LocalDaemonEndpoint : public QObject {
public:
    void connectTo(const QString &path, Promise<void> ready)
    {
        // Created here and not in a constructor because a socket must belong to the thread that
        // uses it, and this method already runs on the I/O thread.
        m_socket = new QLocalSocket(this);
        QObject::connect(m_socket, &QLocalSocket::connected, this, [this, ready] {
            m_connected = true;
            ready.fulfil();
        });
        QObject::connect(m_socket, &QLocalSocket::readyRead, this, [this] { deliver(); });
        QObject::connect(m_socket, &QLocalSocket::errorOccurred, this, [this, path, ready](QLocalSocket::LocalSocketError error) {
            // Before the connection stands, an error is the outcome of connect() and goes to its
            // promise. No receiver exists yet, so finish() needs no reason.
            if (!m_connected) {
                ready.failWith(CoreError::connectionFailed(
                    CoreError::ConnectionKind::connectionRefused,
                    channelText("Couldn't reach the daemon at %1: %2").arg(path, m_socket->errorString())));
                finish({});
                return;
            }
            finish(error == QLocalSocket::PeerClosedError ? channelText("The daemon closed the connection.")
                                                          : m_socket->errorString());
        });
        QObject::connect(m_socket, &QLocalSocket::disconnected, this,
                         [this] { finish(channelText("The daemon closed the connection.")); });
        m_socket->connectToServer(path);
    }

    void start(std::shared_ptr<DaemonChannel::Receiver> receiver)
    {
        m_receiver = std::move(receiver);
        // Keeps the channel's order for a late receiver: first the bytes that came early, then the
        // end if it has already happened.
        if (!m_early.isEmpty())
            m_receiver->received(std::exchange(m_early, {}));
        if (m_ended)
            tellClosed();
    }

    void write(const QByteArray &bytes)
    {
        if (!m_ended && m_socket)
            m_socket->write(bytes);
    }

    void finish(const QString &reason)
    {
        // One loss of connection can raise both errorOccurred and disconnected, and close() may
        // come on top; the first to arrive sets the reason.
        if (m_ended)
            return;
        // Reads what the socket still holds while `m_ended` is false, so the last bytes reach the
        // receiver before closed().
        if (m_socket && m_connected)
            deliver();
        m_ended = true;
        m_reason = reason;
        if (m_socket) {
            // Signals are cut first because abort() would emit disconnected again. The socket is
            // deleted later, as this may be running inside one of its own signals.
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
            m_socket = nullptr;
        }
        if (m_receiver)
            tellClosed();
    }

private:
    void deliver()
    {
        if (!m_socket || m_ended)
            return;
        QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty())
            return;
        if (m_receiver)
            m_receiver->received(std::move(bytes));
        else
            m_early.append(bytes);
    }

    void tellClosed()
    {
        // Moved to a local so the receiver survives its own callback and is released right after
        // it, which also breaks the cycle when the receiver holds the channel.
        auto receiver = std::exchange(m_receiver, nullptr);
        receiver->closed(m_reason.isEmpty() ? channelText("The daemon connection closed.") : m_reason);
    }

    QLocalSocket *m_socket = nullptr;
    bool m_connected = false;
    bool m_ended = false;
    QString m_reason;
    QByteArray m_early;
    std::shared_ptr<DaemonChannel::Receiver> m_receiver;
};

LocalDaemonChannel::LocalDaemonChannel() : m_endpoint(new LocalDaemonEndpoint)
{
    m_endpoint->moveToThread(ioThread());
}

QCoro::Task<std::shared_ptr<LocalDaemonChannel>> LocalDaemonChannel::connect(QString path)
{
    std::shared_ptr<LocalDaemonChannel> channel(new LocalDaemonChannel);
    Promise<void> ready;
    QMetaObject::invokeMethod(
        channel->m_endpoint, [endpoint = channel->m_endpoint, path, ready] { endpoint->connectTo(path, ready); },
        Qt::QueuedConnection);
    // Throws if the connection failed; the local handle is then destroyed and its destructor
    // cleans up the endpoint.
    co_await std::move(ready);
    co_return channel;
}

LocalDaemonChannel::~LocalDaemonChannel()
{
    // The endpoint goes after it has closed; queued calls reach it in order.
    QMetaObject::invokeMethod(
        m_endpoint,
        [endpoint = m_endpoint] {
            // The lambda holds the endpoint and not the channel, which no longer exists when this
            // runs.
            endpoint->finish(channelText("The daemon connection was closed."));
            endpoint->deleteLater();
        },
        Qt::QueuedConnection);
}

void LocalDaemonChannel::start(std::shared_ptr<Receiver> receiver)
{
    QMetaObject::invokeMethod(
        m_endpoint, [endpoint = m_endpoint, receiver = std::move(receiver)] { endpoint->start(receiver); }, Qt::QueuedConnection);
}

void LocalDaemonChannel::write(QByteArray bytes)
{
    QMetaObject::invokeMethod(
        m_endpoint, [endpoint = m_endpoint, bytes = std::move(bytes)] { endpoint->write(bytes); }, Qt::QueuedConnection);
}

void LocalDaemonChannel::close()
{
    // Writes queued earlier reach the socket first, but finish() aborts it, so bytes not yet sent
    // may be lost.
    QMetaObject::invokeMethod(
        m_endpoint, [endpoint = m_endpoint] { endpoint->finish(channelText("The daemon connection was closed.")); },
        Qt::QueuedConnection);
}
