#include "core/ssh/ForwardSockets.h"

#include "core/Errors.h"
#include "core/ssh/NameLookup.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace forward_sockets {

namespace {

QString socketText(const char *text)
{
    return QCoreApplication::translate("PortForward", text);
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    bool optional = false; // ::1 beside 127.0.0.1: a device without IPv6 loopback still listens
};

SocketAddress socketIpv4(in_addr_t host, quint16 port)
{
    SocketAddress a;
    auto *in = reinterpret_cast<sockaddr_in *>(&a.storage);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = host;
    in->sin_port = htons(port);
    a.length = sizeof(sockaddr_in);
    a.family = AF_INET;
    return a;
}

SocketAddress socketIpv6(const in6_addr &host, quint16 port)
{
    SocketAddress a;
    auto *in = reinterpret_cast<sockaddr_in6 *>(&a.storage);
    in->sin6_family = AF_INET6;
    in->sin6_addr = host;
    in->sin6_port = htons(port);
    a.length = sizeof(sockaddr_in6);
    a.family = AF_INET6;
    return a;
}

void setSocketPort(SocketAddress &a, quint16 port)
{
    if (a.family == AF_INET)
        reinterpret_cast<sockaddr_in *>(&a.storage)->sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6 *>(&a.storage)->sin6_port = htons(port);
}

std::vector<SocketAddress> socketAddressesFor(const QString &host, quint16 port)
{
    const QByteArray text = host.toUtf8();
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        SocketAddress v6 = socketIpv6(in6addr_loopback, port);
        v6.optional = true;
        return {socketIpv4(htonl(INADDR_LOOPBACK), port), v6};
    }
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return {socketIpv4(v4.s_addr, port)};
    QByteArray bare = text;
    if (bare.startsWith('[') && bare.endsWith(']'))
        bare = bare.mid(1, bare.size() - 2);
    in6_addr v6{};
    if (inet_pton(AF_INET6, bare.constData(), &v6) == 1)
        return {socketIpv6(v6, port)};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    if (sshlink::lookUpName(text, nullptr, &hints, &found) != 0 || !found)
        throw CoreError::failed(socketText("This device has no address named %1 to listen on.").arg(host));
    std::vector<SocketAddress> out;
    for (addrinfo *i = found; i; i = i->ai_next) {
        if (i->ai_family != AF_INET && i->ai_family != AF_INET6)
            continue;
        SocketAddress a;
        std::memcpy(&a.storage, i->ai_addr, i->ai_addrlen);
        a.length = socklen_t(i->ai_addrlen);
        a.family = i->ai_family;
        setSocketPort(a, port);
        out.push_back(a);
    }
    freeaddrinfo(found);
    if (out.empty())
        throw CoreError::failed(socketText("This device has no address named %1 to listen on.").arg(host));
    return out;
}

[[noreturn]] void failBinding(int error, quint16 port, const QString &host)
{
    if (error == EADDRINUSE)
        throw CoreError::portTaken(port, socketText("Port %1 is already in use on this device.").arg(port));
    if (error == EACCES)
        throw CoreError::failed(socketText("Only an administrator can listen on port %1 on this device.").arg(port));
    if (error == EADDRNOTAVAIL)
        throw CoreError::failed(socketText("This device has no address %1 to listen on.").arg(host));
    throw CoreError::failed(socketText("Couldn't listen on port %1: %2").arg(port).arg(QString::fromLocal8Bit(strerror(error))));
}

// A listening socket, or the errno of the failure.
int listenOnSocket(const SocketAddress &a, int *error)
{
    const int fd = socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (a.family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&a.storage), a.length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 socketBoundPort(int fd)
{
    sockaddr_storage s{};
    socklen_t length = sizeof s;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&s), &length) != 0)
        return 0;
    if (s.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&s)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6 *>(&s)->sin6_port);
}

} // namespace

Listeners listen(const QString &host, quint16 port)
{
    std::vector<SocketAddress> addresses = socketAddressesFor(host, port);
    Listeners out;
    out.port = port;
    for (SocketAddress &a : addresses) {
        if (out.port != 0)
            setSocketPort(a, out.port);
        int error = 0;
        const int fd = listenOnSocket(a, &error);
        if (fd < 0) {
            if (a.optional && error != EADDRINUSE)
                continue;
            closeAll(out);
            failBinding(error, port == 0 ? out.port : port, host);
        }
        out.fds.push_back(fd);
        if (out.port == 0)
            out.port = socketBoundPort(fd);
    }
    return out;
}

void closeAll(Listeners &listeners)
{
    for (const int fd : listeners.fds)
        ::close(fd);
    listeners.fds.clear();
}

int acceptFrom(int listener)
{
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

int connectTo(const QString &host, quint16 port, int timeoutMs, QString *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    QByteArray name = host.toUtf8();
    if (name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty())
        name = "localhost";
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int resolved = sshlink::lookUpName(name, service.constData(), &hints, &found);
    if (resolved != 0 || !found) {
        *error = socketText("Couldn't find %1: %2").arg(host, QString::fromLocal8Bit(gai_strerror(resolved)));
        return -1;
    }
    int last = ECONNREFUSED;
    int fd = -1;
    for (addrinfo *i = found; i && fd < 0; i = i->ai_next) {
        const int s = socket(i->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) {
            last = errno;
            continue;
        }
        if (::connect(s, i->ai_addr, i->ai_addrlen) != 0 && errno != EINPROGRESS) {
            last = errno;
            ::close(s);
            continue;
        }
        pollfd p{s, POLLOUT, 0};
        int soError = 0;
        socklen_t length = sizeof soError;
        if (poll(&p, 1, timeoutMs) <= 0) {
            last = ETIMEDOUT;
            ::close(s);
            continue;
        }
        getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length);
        if (soError != 0) {
            last = soError;
            ::close(s);
            continue;
        }
        fd = s;
    }
    freeaddrinfo(found);
    if (fd < 0) {
        *error = socketText("Couldn't connect to %1:%2: %3").arg(host).arg(port).arg(QString::fromLocal8Bit(strerror(last)));
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

QByteArray peerAddress(int fd, quint16 *port)
{
    sockaddr_storage s{};
    socklen_t length = sizeof s;
    *port = 0;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&s), &length) != 0)
        return QByteArrayLiteral("127.0.0.1");
    char text[INET6_ADDRSTRLEN] = {};
    if (s.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<sockaddr_in *>(&s);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        *port = ntohs(in->sin_port);
    } else {
        const auto *in = reinterpret_cast<sockaddr_in6 *>(&s);
        inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        *port = ntohs(in->sin6_port);
    }
    return QByteArray(text);
}

} // namespace forward_sockets
