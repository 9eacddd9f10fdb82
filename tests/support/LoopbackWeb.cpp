/*
 * Serves set pages and a repeating byte pattern over loopback HTTP, and provides the blocking
 * client calls that fetch and check them. Each listening socket has an accept thread, which starts
 * one thread per connection. A path with a set page gets that page; otherwise the path's last part
 * is the body length in bytes. Server and client build on the same pattern buffer, so the client
 * can check a body from its offset alone. Shutdown wakes the blocked threads through their
 * sockets, joins them and closes the listeners last.
 */
#include "LoopbackWeb.h"

#include <QHostAddress>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace testing_support {

namespace {

// 251 doesn't divide the usual block sizes, so a lost block shows as a shift: 65536 % 251 is 25.
// Each value also fits in one byte.
constexpr int webPatternLength = 251;
constexpr qsizetype webChunk = 64 * 1024;

// Bytes of the pattern from offset 0; a slice starting at o % 251 continues it from o.
const QByteArray &webPatternBuffer()
{
    static const QByteArray buffer = [] {
        // The extra 251 bytes let a full chunk start at any phase from 0 to 250 without running
        // past the end.
        QByteArray b(webChunk + webPatternLength, '\0');
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char(i % webPatternLength);
        return b;
    }();
    return buffer;
}

bool webSendAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool webSendPattern(int fd, qint64 length)
{
    const QByteArray &pattern = webPatternBuffer();
    qint64 offset = 0;
    while (offset < length) {
        // For a length of 100000 the first piece is 65536 bytes from index 0, the second 34464
        // bytes from index 25.
        const qsizetype n = qsizetype(std::min<qint64>(webChunk, length - offset));
        if (!webSendAll(fd, pattern.constData() + offset % webPatternLength, n))
            return false;
        offset += n;
    }
    return true;
}

// Whether `size` bytes continue the pattern from `offset`: compared a block at a time, so that
// checking a reply costs its reader far less than the bytes' way to it.
bool webMatchesPattern(const char *data, qsizetype size, qint64 offset)
{
    const QByteArray &pattern = webPatternBuffer();
    while (size > 0) {
        // Capped at one chunk so that the comparison stays inside the pattern buffer whatever the
        // phase.
        const qsizetype n = std::min(size, webChunk);
        if (std::memcmp(data, pattern.constData() + offset % webPatternLength, size_t(n)) != 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

int webListenOn(int family, quint16 port)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc;
    if (family == AF_INET) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        rc = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        // Keeps this socket to IPv6 alone, since the IPv4 listener holds the same port number.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(port);
        rc = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (rc != 0 || ::listen(fd, 512) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to the end of the request's headers; false when the client went first.
bool webReadRequest(int fd, QByteArray &request)
{
    char buffer[1024];
    while (!request.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        request.append(buffer, n);
        // Bounds what a client that never ends its headers can make the server store.
        if (request.size() > 16 * 1024)
            return false;
    }
    return true;
}

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 threadWaits()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // Voluntary context switches: how often this thread gave up the processor, usually to wait.
    return usage.ru_nvcsw;
}

} // namespace

LoopbackWeb::LoopbackWeb() : LoopbackWeb(QList<quint16>{0}) {}

LoopbackWeb::LoopbackWeb(const QList<quint16> &ports)
{
    int v4 = -1;
    // The ports are tried in order and the first that can be bound wins; 0 lets the system choose
    // a free one.
    for (const quint16 port : ports)
        if ((v4 = webListenOn(AF_INET, port)) >= 0)
            break;
    if (v4 < 0)
        throw std::runtime_error("the loopback web server couldn't listen");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // The real port has to be asked for, as the one bound may have been given as 0. The IPv6
    // listener then uses the same number.
    getsockname(v4, reinterpret_cast<sockaddr *>(&bound), &length);
    m_port = ntohs(bound.sin_port);
    m_fds.push_back(v4);
    const int v6 = webListenOn(AF_INET6, m_port);
    // IPv6 is optional: where it can't be bound, the server runs on IPv4 only.
    if (v6 >= 0)
        m_fds.push_back(v6);
    for (const int fd : m_fds)
        m_threads.emplace_back([this, fd] { acceptLoop(fd); });
}

LoopbackWeb::~LoopbackWeb()
{
    // Set before m_lock is taken, so an accept loop that gets the lock after the threads are moved
    // out sees it and adds no more.
    m_stopping = true;
    for (const int fd : m_fds)
        ::shutdown(fd, SHUT_RDWR);
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_lock);
        // Moved out so that the joins run without m_lock; each serving thread needs that lock to
        // finish, and joining under it would deadlock.
        threads = std::move(m_threads);
        for (const int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto &t : threads)
        t.join();
    // Closed only after the joins, so no accept loop can be left using a descriptor number that
    // has been given out again.
    for (const int fd : m_fds)
        ::close(fd);
}

void LoopbackWeb::acceptLoop(int listener)
{
    while (!m_stopping) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            // The destructor's shutdown of the listener makes accept4 fail, which ends the loop
            // here.
            return;
        }
        std::lock_guard guard(m_lock);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_open.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackWeb::serve(int fd)
{
    QByteArray request;
    if (webReadRequest(fd, request)) {
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray path = words.size() >= 2 ? words[1] : QByteArray();
        // Pages and counts go by the path without its query: /a?x=1 counts as /a.
        const QByteArray bare = path.contains('?') ? path.left(path.indexOf('?')) : path;
        std::optional<QByteArray> page;
        {
            std::lock_guard guard(m_pagesLock);
            ++m_asked[bare];
            // Copied under the lock, so a slow client doesn't hold up setPage or other requests
            // while the page is sent.
            if (const auto found = m_pages.find(bare); found != m_pages.end())
                page = found->second;
        }
        const bool cut = path.startsWith("/cut/");
        // /cut/1000 announces 1000 bytes but sends 500. A last part that isn't a plain number,
        // such as one with a query, gives 0 and so an empty body with status 200.
        const qint64 length = path.mid(path.lastIndexOf('/') + 1).toLongLong();
        const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
        if (page) {
            const QByteArray answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                                      "Content-Length: "
                + QByteArray::number(page->size()) + "\r\nConnection: close\r\n\r\n" + *page;
            webSendAll(fd, answer.constData(), answer.size());
        } else if (webSendAll(fd, head.constData(), head.size())) {
            webSendPattern(fd, cut ? length / 2 : length);
        }
        // The thread serves this one connection, so its totals since it started are the
        // connection's cost.
        m_servingNs += threadCpuNs();
        m_servingWaits += threadWaits();
        ++m_served;
    }
    // Erased and closed under one lock, so the destructor can't shut down a number that has
    // already been reused for something else.
    std::lock_guard guard(m_lock);
    std::erase(m_open, fd);
    ::close(fd);
}

void LoopbackWeb::setPage(const QByteArray &path, const QByteArray &html)
{
    std::lock_guard guard(m_pagesLock);
    m_pages[path] = html;
}

int LoopbackWeb::asked(const QByteArray &path) const
{
    std::lock_guard guard(m_pagesLock);
    const auto found = m_asked.find(path);
    return found == m_asked.end() ? 0 : found->second;
}

int connectTcp(const QString &address, quint16 port)
{
    // The address must be an IP literal, as QHostAddress looks up no names.
    const QHostAddress host(address);
    const bool v6 = host.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int rc;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&a.sin6_addr, &bytes, 16);
        a.sin6_port = htons(port);
        rc = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // toIPv4Address gives host byte order and needs htonl; the IPv6 bytes above are already in
        // network order.
        a.sin_addr.s_addr = htonl(host.toIPv4Address());
        a.sin_port = htons(port);
        rc = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Takes over fd and closes it on every path once it is valid. The cost figures cover the calling
// thread only.
WebReply httpGet(int fd, const QByteArray &path, int pauseMs)
{
    WebReply reply;
    if (fd < 0)
        return reply;
    const qint64 cpuBefore = threadCpuNs();
    const qint64 waitsBefore = threadWaits();
    reply.connected = true;
    const QByteArray request = "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
    if (!webSendAll(fd, request.constData(), request.size())) {
        ::close(fd);
        return reply;
    }
    QByteArray head;
    QByteArray buffer(webChunk, '\0');
    qint64 offset = 0;
    bool inBody = false;
    reply.intact = true;
    constexpr qint64 readBetweenPauses = 2 * 1024 * 1024;
    qint64 sincePause = 0;
    // Waiting before the first read lets the reply pile up in the socket buffers, as with a slow
    // reader.
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    for (;;) {
        if (pauseMs > 0 && sincePause >= readBetweenPauses) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            sincePause = 0;
        }
        const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // The server closes after its reply, so the end of the stream ends the body; a receive
        // error ends it the same way.
        if (n <= 0)
            break;
        ++reply.reads;
        const char *data = buffer.constData();
        qsizetype size = n;
        sincePause += n;
        if (!inBody) {
            head.append(data, size);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            // The read that completes the headers may already hold the start of the body, which is
            // checked from offset 0.
            const QByteArray rest = head.mid(end + 4);
            head.truncate(end);
            const QList<QByteArray> status = head.left(head.indexOf("\r\n")).split(' ');
            reply.status = status.size() >= 2 ? status[1].toInt() : 0;
            inBody = true;
            reply.intact = reply.intact && webMatchesPattern(rest.constData(), rest.size(), offset);
            offset += rest.size();
            continue;
        }
        reply.intact = reply.intact && webMatchesPattern(data, size, offset);
        offset += size;
    }
    reply.bodyBytes = offset;
    // Intact speaks of the bytes that came, not of their number: a /cut/1000 reply is intact with
    // bodyBytes 500. Without complete headers it is false.
    reply.intact = reply.intact && inBody;
    ::close(fd);
    reply.cpu = double(threadCpuNs() - cpuBefore) / 1e9;
    reply.waits = threadWaits() - waitsBefore;
    return reply;
}

// Runs a SOCKS5 handshake without authentication and returns the server's reply code, 0 for
// success, or -1 if the exchange broke down. fd stays open for the caller in either case.
int socksConnect(int fd, const QString &host, quint16 port, quint8 command)
{
    if (fd < 0)
        return -1;
    if (!webSendAll(fd, "\x05\x01\x00", 3))
        return -1;
    char choice[2];
    if (::recv(fd, choice, 2, MSG_WAITALL) != 2 || choice[0] != 5 || choice[1] != 0)
        return -1;
    QByteArray request("\x05", 1);
    request.append(char(command));
    request.append('\0');
    // An IP literal is sent as address type 1 or 4, anything else as a name of type 3 for the
    // proxy to resolve.
    const QHostAddress address(host);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        request.append('\x01');
        const quint32 v4 = address.toIPv4Address();
        for (int shift = 24; shift >= 0; shift -= 8)
            request.append(char((v4 >> shift) & 0xFF));
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        request.append('\x04');
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        request.append(reinterpret_cast<const char *>(&v6), 16);
    } else {
        const QByteArray name = host.toUtf8();
        request.append('\x03');
        // The length is a single byte, so a name may have at most 255 bytes.
        request.append(char(name.size()));
        request.append(name);
    }
    // High byte first: 8080 goes out as 0x1F 0x90.
    request.append(char(port >> 8));
    request.append(char(port & 0xFF));
    if (!webSendAll(fd, request.constData(), request.size()))
        return -1;
    // Ten bytes is a reply with an IPv4 address: four of header, four of address, two of port.
    // MSG_WAITALL keeps a split reply from looking short.
    char answer[10];
    if (::recv(fd, answer, 10, MSG_WAITALL) != 10 || answer[0] != 5)
        return -1;
    return quint8(answer[1]);
}

WebReply getThrough(quint16 localPort, const QByteArray &path)
{
    // A failed connect passes -1 on, and httpGet answers that with a reply whose connected was
    // never set.
    return httpGet(connectTcp(QStringLiteral("127.0.0.1"), localPort), path);
}

} // namespace testing_support
