/*
 * Tests whether a TCP port can be listened on by binding a throwaway socket to it and closing that
 * again. portIsFree chooses from the host text which addresses to try; portTestBind makes one
 * attempt and returns the errno, so that a taken port can be told from other failures.
 */
#include "core/platform/PortBinding.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace port_binding {

namespace {
// 0 when a test bind succeeds, else the errno of the socket or the bind.
int portTestBind(int family, const void *address, quint16 port)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int one = 1;
    // Lets the bind succeed over old connections in TIME_WAIT; on Linux a port with a live
    // listener still fails.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc = 0;
    if (family == AF_INET) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr = *static_cast<const in_addr *>(address);
        rc = bind(fd, reinterpret_cast<const sockaddr *>(&in), sizeof in);
    } else {
        // Keeps a test of "::" to IPv6, so that an IPv4 listener on the port does not make it
        // fail.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 in{};
        in.sin6_family = AF_INET6;
        in.sin6_port = htons(port);
        in.sin6_addr = *static_cast<const in6_addr *>(address);
        rc = bind(fd, reinterpret_cast<const sockaddr *>(&in), sizeof in);
    }
    // Saved before close, which may overwrite errno.
    const int error = rc == 0 ? 0 : errno;
    ::close(fd);
    return error;
}
} // namespace

bool portIsFree(qint64 port, const QString &host)
{
    if (port < 1 || port > 65535)
        return false;
    const auto p = quint16(port);
    const bool isLocalhost = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (!isLocalhost) {
        const QByteArray text = host.toUtf8();
        in_addr v4{};
        if (inet_pton(AF_INET, text.constData(), &v4) == 1)
            return portTestBind(AF_INET, &v4, p) == 0;
        QByteArray bare = text;
        while (bare.startsWith('['))
            bare.remove(0, 1);
        while (bare.endsWith(']'))
            bare.chop(1);
        in6_addr v6{};
        if (inet_pton(AF_INET6, bare.constData(), &v6) == 1)
            return portTestBind(AF_INET6, &v6, p) == 0;
    }
    in_addr loopback{htonl(INADDR_LOOPBACK)};
    if (portTestBind(AF_INET, &loopback, p) != 0)
        return false;
    // Without IPv6 the socket or bind fails with a different errno, which is accepted here.
    return portTestBind(AF_INET6, &in6addr_loopback, p) != EADDRINUSE;
}

} // namespace port_binding
