#include "core/ssh/ForwardJobs.h"

#include "core/Log.h"
#include "core/ssh/Socks5.h"

#include <QCoreApplication>

#include <libssh/server.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace forward_jobs {

QString jobText(const char *text)
{
    return QCoreApplication::translate("PortForward", text);
}

constexpr qsizetype relayChunk = 64 * 1024;
// Bytes held for a slow socket before the channel's bytes are left with libssh.
constexpr qsizetype relayHold = 1024 * 1024;
// A SOCKS greeting and request fit in far less; more without a request is not SOCKS.
constexpr qsizetype socksLimit = 1024;
constexpr int remoteConnectTimeoutMs = 15000;

bool relayWouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// libssh words a refused opening "Channel opening failure: channel 3 error (2) Connection
// refused": the server's own reason is what tells the person something.
QString serverReason(const QString &reason)
{
    const qsizetype close = reason.indexOf(QLatin1String(") "));
    return close >= 0 && reason.contains(QLatin1String("error (")) ? reason.mid(close + 2) : reason;
}

void relaySendAll(int fd, const QByteArray &bytes)
{
    // A few bytes to a socket nobody read from yet: they fit in its buffer, or the client is gone.
    if (::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
        qCDebug(lcSsh, "a forward's client went before its reply: %s", strerror(errno));
}

QByteArray remoteListenAddress(const QString &host)
{
    return host.isEmpty() ? QByteArrayLiteral("localhost") : host.toUtf8();
}

} // namespace forward_jobs

using namespace forward_jobs;

// TcpChannelJob

TcpChannelJob::TcpChannelJob(int fd, QByteArray host, quint16 port, bool socks, QByteArray early,
                             std::shared_ptr<ForwardTraffic> traffic)
    : m_fd(fd), m_host(std::move(host)), m_port(port), m_socks(socks), m_early(std::move(early)), m_traffic(std::move(traffic))
{
    m_traffic->connectionOpened();
}

TcpChannelJob::TcpChannelJob(ssh_channel channel, std::shared_ptr<PendingSocket> connecting,
                             std::shared_ptr<ForwardTraffic> traffic)
    : m_connecting(std::move(connecting)), m_traffic(std::move(traffic))
{
    adopt(channel);
    m_traffic->connectionOpened();
}

TcpChannelJob::~TcpChannelJob()
{
    closeSocket();
}

int TcpChannelJob::open(ssh_channel channel)
{
    quint16 originPort = 0;
    const QByteArray origin = m_fd >= 0 ? forward_sockets::peerAddress(m_fd, &originPort) : QByteArrayLiteral("127.0.0.1");
    return ssh_channel_open_forward(channel, m_host.constData(), m_port, origin.constData(), originPort);
}

void TcpChannelJob::opened(SshIo &io)
{
    m_io = &io;
    if (m_socks)
        m_toSocket = socks5::reply(socks5::Reply::succeeded);
    if (!m_early.isEmpty()) {
        m_traffic->sent(quint64(m_early.size()));
        sendLater(std::exchange(m_early, {}));
    }
    if (!m_connecting)
        m_traffic->setProblem(std::nullopt);
}

void TcpChannelJob::openFailed(const QString &reason)
{
    if (!sessionEnded()) {
        const QString why = serverReason(reason);
        m_traffic->setProblem(
            jobText("Couldn't reach %1:%2 through the server: %3").arg(QString::fromUtf8(m_host)).arg(m_port).arg(why));
        if (m_socks && m_fd >= 0)
            relaySendAll(m_fd, socks5::reply(socks5::replyForFailure(why)));
    }
    closeSocket();
    m_traffic->connectionClosed();
}

bool TcpChannelJob::wantsBytes()
{
    return m_fd >= 0 && m_toSocket.size() - m_toSocketOffset < relayHold;
}

bool TcpChannelJob::readyToEnd()
{
    return m_fd < 0 || m_toSocket.size() == m_toSocketOffset;
}

void TcpChannelJob::received(const char *data, int size, bool isStderr)
{
    if (isStderr)
        return;
    m_traffic->received(quint64(size));
    // The bytes wait for the job's step, which follows the poll that read them: it writes all
    // that poll brought (a few packets' worth) to the socket in one call. Written a packet
    // (32 KB) at a time, they cost the reader on the socket a wakeup and a read each, and this
    // thread a call each: one forward's gigabyte took twice the reader's CPU and a tenth more
    // of this thread's.
    m_toSocket.append(data, size);
}

void TcpChannelJob::ended(const QString &, bool)
{
    closeSocket();
    m_traffic->connectionClosed();
}

void TcpChannelJob::closeSocket()
{
    if (m_fd >= 0) {
        if (m_io)
            m_io->unwatchFd(m_fd);
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_connecting) {
        std::lock_guard guard(m_connecting->lock);
        if (m_connecting->done && m_connecting->fd >= 0) {
            ::close(m_connecting->fd);
            m_connecting->fd = -1;
        }
        m_connecting->abandoned = true;
        m_connecting.reset();
    }
}

bool TcpChannelJob::writeSocket()
{
    while (m_mayWrite && m_toSocketOffset < m_toSocket.size()) {
        const ssize_t n = ::send(m_fd, m_toSocket.constData() + m_toSocketOffset, size_t(m_toSocket.size() - m_toSocketOffset),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            m_toSocketOffset += n;
            continue;
        }
        if (n < 0 && relayWouldBlock()) {
            m_mayWrite = errno == EINTR;
            break;
        }
        return false;
    }
    if (m_toSocketOffset == m_toSocket.size()) {
        m_toSocket.clear();
        m_toSocketOffset = 0;
    } else if (m_toSocketOffset > relayHold) {
        m_toSocket.remove(0, m_toSocketOffset);
        m_toSocketOffset = 0;
    }
    return true;
}

void TcpChannelJob::pump(SshIo &io)
{
    m_io = &io;
    if (m_traffic->stopRequested()) {
        closeNow();
        return;
    }
    if (m_fd < 0 && m_connecting) {
        int fd = -1;
        QString error;
        {
            std::lock_guard guard(m_connecting->lock);
            if (!m_connecting->done)
                return;
            fd = std::exchange(m_connecting->fd, -1);
            error = m_connecting->error;
        }
        m_connecting.reset();
        if (fd < 0) {
            m_traffic->setProblem(error);
            closeNow();
            return;
        }
        m_fd = fd;
        m_traffic->setProblem(std::nullopt);
        io.markDue(this); // bytes the server sent meanwhile are waiting
    }
    if (m_fd < 0)
        return;
    const short ready = io.takeReady(m_fd);
    if (ready & (POLLIN | POLLHUP | POLLERR))
        m_mayRead = true;
    if (ready & (POLLOUT | POLLHUP | POLLERR))
        m_mayWrite = true;
    if (!writeSocket()) {
        closeNow(); // the client went away
        return;
    }
    // The server's end of file reaches the socket after everything before it, including what
    // still waits in the channel's inbox or with libssh.
    if (remoteEof() && m_toSocket.isEmpty() && !m_shutDown && inputDrained()) {
        ::shutdown(m_fd, SHUT_WR);
        m_shutDown = true;
    }
    while (m_mayRead && !m_socketEof && unsent() < relayChunk) {
        const uint32_t window = ssh_channel_window_size(channel());
        if (window == 0)
            break;
        const ssize_t n = sendFrom(m_fd, std::min<size_t>(window, relayChunk));
        if (n > 0) {
            m_traffic->sent(quint64(n));
            if (!flush()) {
                closeNow();
                return;
            }
            continue;
        }
        if (n == 0) {
            m_socketEof = true;
            sendEofWhenFlushed();
            break;
        }
        if (!relayWouldBlock())
            closeNow(); // reset by the client
        else
            m_mayRead = errno == EINTR;
        break;
    }
    short events = 0;
    if (!m_socketEof && unsent() < relayChunk && ssh_channel_window_size(channel()) > 0)
        events |= POLLIN;
    if (m_toSocketOffset < m_toSocket.size())
        events |= POLLOUT;
    io.watchFd(m_fd, events);
}

// SocksGreetJob

SocksGreetJob::SocksGreetJob(int fd, std::shared_ptr<ForwardTraffic> traffic) : m_fd(fd), m_traffic(std::move(traffic)) {}

SocksGreetJob::~SocksGreetJob()
{
    close(m_io);
}

void SocksGreetJob::close(SshIo *io)
{
    if (m_fd < 0)
        return;
    if (io)
        io->unwatchFd(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

void SocksGreetJob::abort(const QString &)
{
    close(m_io);
}

bool SocksGreetJob::step(SshIo &io)
{
    m_io = &io;
    if (m_fd < 0)
        return false;
    if (m_traffic->stopRequested()) {
        close(&io);
        return false;
    }
    for (;;) {
        char buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_in.append(buffer, n);
            if (m_in.size() > socksLimit) {
                close(&io);
                return false;
            }
            continue;
        }
        if (n < 0 && relayWouldBlock())
            break;
        close(&io); // closed or failed before asking for anything
        return false;
    }
    if (!m_greeted) {
        const socks5::Handshake greeting = socks5::readGreeting(m_in);
        switch (greeting.stage) {
        case socks5::Handshake::Stage::incomplete:
            io.watchFd(m_fd, POLLIN);
            return true;
        case socks5::Handshake::Stage::greeted:
            relaySendAll(m_fd, greeting.reply);
            m_in.remove(0, greeting.consumed);
            m_greeted = true;
            break;
        case socks5::Handshake::Stage::noMethod:
            relaySendAll(m_fd, greeting.reply);
            close(&io);
            return false;
        default:
            close(&io);
            return false;
        }
    }
    const socks5::Handshake request = socks5::readRequest(m_in);
    switch (request.stage) {
    case socks5::Handshake::Stage::incomplete:
        io.watchFd(m_fd, POLLIN);
        return true;
    case socks5::Handshake::Stage::connect: {
        io.unwatchFd(m_fd);
        const int fd = std::exchange(m_fd, -1);
        io.addJob(std::make_shared<TcpChannelJob>(fd, request.host.toUtf8(), request.port, true, m_in.mid(request.consumed),
                                                  m_traffic));
        return false;
    }
    case socks5::Handshake::Stage::refused:
        relaySendAll(m_fd, request.reply);
        close(&io);
        return false;
    default:
        close(&io);
        return false;
    }
}

// LocalListenJob

LocalListenJob::LocalListenJob(ForwardSetup setup, forward_sockets::Listeners listeners, std::shared_ptr<ForwardTraffic> traffic)
    : m_setup(std::move(setup)), m_listeners(std::move(listeners)), m_traffic(std::move(traffic))
{}

LocalListenJob::~LocalListenJob()
{
    close(m_io);
}

void LocalListenJob::close(SshIo *io)
{
    if (io)
        for (const int fd : m_listeners.fds)
            io->unwatchFd(fd);
    forward_sockets::closeAll(m_listeners);
}

void LocalListenJob::abort(const QString &reason)
{
    close(m_io);
    m_traffic->end(reason);
}

bool LocalListenJob::step(SshIo &io)
{
    m_io = &io;
    if (m_traffic->stopRequested()) {
        close(&io);
        m_traffic->end(std::nullopt);
        return false;
    }
    const QByteArray target = m_setup.targetHost.toUtf8();
    for (const int listener : m_listeners.fds) {
        for (int i = 0; i < 64; ++i) {
            const int fd = forward_sockets::acceptFrom(listener);
            if (fd < 0)
                break;
            if (m_setup.kind == ForwardSetup::Kind::dynamic)
                io.addJob(std::make_shared<SocksGreetJob>(fd, m_traffic));
            else
                io.addJob(std::make_shared<TcpChannelJob>(fd, target, m_setup.targetPort, false, QByteArray(), m_traffic));
        }
        io.watchFd(listener, POLLIN);
    }
    return true;
}

// RemoteForwards

void RemoteForwards::add(const std::shared_ptr<RemoteForwards> &self, SshIo &io, const ForwardSetup &setup,
                         Promise<std::shared_ptr<ForwardTraffic>> opened)
{
    if (self->m_ended || !io.session()) {
        opened.failWith(CoreError::notConnected());
        return;
    }
    self->m_io = &io;
    if (!self->m_added) {
        self->m_added = true;
        // Connections to our remote forwards arrive as channel openings from the server; every
        // other message gets libssh's default answer.
        ssh_set_message_callback(io.session(), onMessage, self.get());
        io.addJob(self);
    }
    Request request;
    request.setup = setup;
    request.opened = std::move(opened);
    self->m_queue.push_back(std::move(request));
    io.markDirty();
}

bool RemoteForwards::step(SshIo &io)
{
    if (m_ended)
        return false;
    m_io = &io;
    // A stopped forward takes no more connections; then the server is told to stop listening.
    for (auto it = m_active.begin(); it != m_active.end();) {
        if (!it->traffic->stopRequested()) {
            ++it;
            continue;
        }
        Request cancel;
        cancel.kind = Request::Kind::cancel;
        cancel.setup = it->setup;
        cancel.port = it->port;
        cancel.traffic = it->traffic;
        m_queue.push_back(std::move(cancel));
        it = m_active.erase(it);
    }
    while (advance(io)) {
    }
    return true;
}

bool RemoteForwards::advance(SshIo &io)
{
    if (!m_current) {
        if (m_queue.empty())
            return false;
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
    }
    Request &r = *m_current;
    const QByteArray address = remoteListenAddress(r.setup.listenHost);
    if (r.kind == Request::Kind::listen) {
        int bound = 0;
        const int rc = ssh_channel_listen_forward(io.session(), address.constData(), r.setup.listenPort, &bound);
        if (rc == SSH_AGAIN)
            return false;
        if (rc == SSH_OK) {
            const quint16 port = r.setup.listenPort != 0 ? r.setup.listenPort : quint16(bound);
            auto traffic = std::make_shared<ForwardTraffic>(port);
            m_active.push_back(Active{r.setup, port, traffic});
            r.opened.fulfil(traffic);
        } else {
            qCInfo(lcSsh, "the server refused a remote forward: %s", qUtf8Printable(sshErrorText(io.session())));
            r.opened.failWith(CoreError::failed(
                jobText("The server didn't open port %1. It may be in use there, or the server may not allow forwarding.")
                    .arg(r.setup.listenPort)));
        }
    } else {
        const int rc = ssh_channel_cancel_forward(io.session(), address.constData(), r.port);
        if (rc == SSH_AGAIN)
            return false;
        r.traffic->end(std::nullopt);
    }
    m_current.reset();
    io.markDirty();
    return true;
}

int RemoteForwards::onMessage(ssh_session, ssh_message message, void *self)
{
    if (ssh_message_type(message) != SSH_REQUEST_CHANNEL_OPEN || ssh_message_subtype(message) != SSH_CHANNEL_FORWARDED_TCPIP)
        return 1;
    return static_cast<RemoteForwards *>(self)->accept(message) ? 0 : 1;
}

bool RemoteForwards::accept(ssh_message message)
{
    if (m_ended || !m_io)
        return false;
    const int port = ssh_message_channel_request_open_destination_port(message);
    const auto active = std::find_if(m_active.begin(), m_active.end(), [port](const Active &a) { return a.port == port; });
    if (active == m_active.end())
        return false;
    ssh_channel channel = ssh_channel_new(m_io->session());
    if (!channel)
        return false;
    if (ssh_message_channel_request_open_reply_accept_channel(message, channel) != SSH_OK) {
        ssh_channel_free(channel);
        return true;
    }
    // The target is reached on a thread of its own: a name to look up or a slow host must not
    // hold up the session's other channels. The channel keeps the server's bytes meanwhile.
    auto pending = std::make_shared<PendingSocket>();
    std::weak_ptr<SshIo> io = m_io->shared_from_this();
    std::thread([pending, io, host = active->setup.targetHost, targetPort = active->setup.targetPort]() {
        QString error;
        const int fd = forward_sockets::connectTo(host, targetPort, remoteConnectTimeoutMs, &error);
        {
            std::lock_guard guard(pending->lock);
            if (pending->abandoned) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            pending->fd = fd;
            pending->error = error;
            pending->done = true;
        }
        if (auto live = io.lock())
            live->wake();
    }).detach();
    m_io->addJob(std::make_shared<TcpChannelJob>(channel, pending, active->traffic));
    return true;
}

void RemoteForwards::abort(const QString &reason)
{
    m_ended = true;
    if (m_io && m_io->session() && m_added)
        ssh_set_message_callback(m_io->session(), nullptr, nullptr);
    if (m_current)
        m_queue.push_front(std::move(*m_current));
    m_current.reset();
    for (Request &r : m_queue) {
        if (r.kind == Request::Kind::listen)
            r.opened.failWith(CoreError::notConnected());
        else
            r.traffic->end(std::nullopt);
    }
    m_queue.clear();
    for (Active &a : m_active)
        a.traffic->end(reason);
    m_active.clear();
}
