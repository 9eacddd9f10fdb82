#pragma once

// The I/O thread's side of port forwards: a listener on this device (local and dynamic forwards),
// the SOCKS5 greeting of a dynamic forward's connection, each connection carried over a channel
// of its own, and the session's remote forwards (ports the server listens on for us).
//
// Back-pressure both ways: a connection reads its socket only while the channel's window has
// room, and takes the channel's bytes only while what waits for its socket is small; the rest
// stays with libssh, which then holds the server back.

#include "core/ssh/ForwardSockets.h"
#include "core/ssh/ForwardTraffic.h"
#include "core/ssh/SshChannels.h"

#include <deque>
#include <memory>
#include <mutex>

// A socket to this device's target that a helper thread connects while the channel waits.
struct PendingSocket {
    std::mutex lock;
    bool done = false;
    bool abandoned = false; // the channel went first: whoever finishes closes the socket
    int fd = -1;
    QString error;
};

// One TCP connection carried over one channel until both sides have closed.
class TcpChannelJob final : public ChannelJob {
public:
    // A connection accepted here, to host:port as the server reaches it (direct-tcpip). With
    // `socks` the client waits for a SOCKS5 reply first; `early` is what it sent after its request.
    TcpChannelJob(int fd, QByteArray host, quint16 port, bool socks, QByteArray early, std::shared_ptr<ForwardTraffic> traffic);
    // A connection the server opened to a remote forward: the channel is accepted already, the
    // socket arrives through `connecting`.
    TcpChannelJob(ssh_channel channel, std::shared_ptr<PendingSocket> connecting, std::shared_ptr<ForwardTraffic> traffic);
    ~TcpChannelJob() override;

private:
    int open(ssh_channel channel) override;
    void opened(SshIo &io) override;
    void openFailed(const QString &reason) override;
    bool wantsBytes() override;
    bool readyToEnd() override;
    void received(const char *data, int size, bool isStderr) override;
    void ended(const QString &reason, bool clean) override;
    void pump(SshIo &io) override;

    void closeSocket();
    // Writes what waits for the socket; false when the socket failed.
    bool writeSocket();

    int m_fd = -1;
    QByteArray m_host;
    quint16 m_port = 0;
    bool m_socks = false;
    QByteArray m_early;
    std::shared_ptr<PendingSocket> m_connecting;
    std::shared_ptr<ForwardTraffic> m_traffic;
    SshIo *m_io = nullptr;
    QByteArray m_toSocket;
    qsizetype m_toSocketOffset = 0;
    bool m_socketEof = false; // the socket's side has nothing more to send
    // Whether the socket may have bytes to read or room to write: cleared when it would block,
    // set again when the poll reports it. Many idle connections then cost no calls.
    bool m_mayRead = true;
    bool m_mayWrite = true;
    bool m_shutDown = false; // the server's end of file was passed on to the socket
};

// The SOCKS5 greeting and request of one connection to a dynamic forward, read without blocking;
// hands the connection on to a TcpChannelJob once it names where to go.
class SocksGreetJob final : public IoJob {
public:
    SocksGreetJob(int fd, std::shared_ptr<ForwardTraffic> traffic);
    ~SocksGreetJob() override;
    bool step(SshIo &io) override;
    void abort(const QString &reason) override;

private:
    void close(SshIo *io);

    int m_fd;
    std::shared_ptr<ForwardTraffic> m_traffic;
    QByteArray m_in;
    bool m_greeted = false;
    SshIo *m_io = nullptr;
};

// The listening sockets of a local or dynamic forward.
class LocalListenJob final : public IoJob {
public:
    LocalListenJob(ForwardSetup setup, forward_sockets::Listeners listeners, std::shared_ptr<ForwardTraffic> traffic);
    ~LocalListenJob() override;
    bool step(SshIo &io) override;
    void abort(const QString &reason) override;

private:
    void close(SshIo *io);

    ForwardSetup m_setup;
    forward_sockets::Listeners m_listeners;
    std::shared_ptr<ForwardTraffic> m_traffic;
    SshIo *m_io = nullptr;
};

// The remote forwards of one session: the server's tcpip-forward requests one at a time (libssh
// keeps one global request open at once), the connections it opens to them, and their
// cancelling. Added to the session's jobs with its first forward; lives as long as the session.
class RemoteForwards final : public IoJob {
public:
    // I/O thread. Asks the server to listen (adding the job to the session the first time); the
    // promise gets the forward's traffic, or the server's refusal.
    static void add(const std::shared_ptr<RemoteForwards> &self, SshIo &io, const ForwardSetup &setup,
                    Promise<std::shared_ptr<ForwardTraffic>> opened);

    bool step(SshIo &io) override;
    bool waitingOnReply() const override { return m_current.has_value(); }
    void abort(const QString &reason) override;

private:
    struct Request {
        enum class Kind { listen, cancel };
        Kind kind = Kind::listen;
        ForwardSetup setup;
        quint16 port = 0; // cancel: the port the server listens on
        Promise<std::shared_ptr<ForwardTraffic>> opened;
        std::shared_ptr<ForwardTraffic> traffic; // cancel: ended once the server answered
    };
    struct Active {
        ForwardSetup setup;
        quint16 port = 0;
        std::shared_ptr<ForwardTraffic> traffic;
    };
    static int onMessage(ssh_session session, ssh_message message, void *self);
    bool accept(ssh_message message);
    // Sends or continues the current request; false while the server has not answered.
    bool advance(SshIo &io);

    SshIo *m_io = nullptr;
    bool m_added = false;
    bool m_ended = false;
    std::deque<Request> m_queue;
    std::optional<Request> m_current;
    std::vector<Active> m_active;
};
