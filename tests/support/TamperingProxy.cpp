#include "TamperingProxy.h"

#include <QList>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

// send() may take part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL turns
// a vanished peer into a false result instead of a SIGPIPE that would end the test program.
bool sendAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, p, size_t(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// Reads until `done` says the bytes so far are whole, or the peer closes; false on a fault.
template <typename Done>
bool readUntil(int fd, QByteArray &into, Done done)
{
    char buffer[16384];
    while (!done(into)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // An early close counts as success even though `done` does not hold, so callers check for
        // the blank line themselves.
        if (n == 0)
            return true;
        into.append(buffer, n);
    }
    return true;
}

// The value of a header in the head of a message (without the start line), or -1.
qint64 contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Splitting at the newline leaves a carriage return on the line, which trimmed() drops:
        // "Content-Length: 12\r" gives 12.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return -1;
}

// The head's lines without the framing headers, which the proxy sets itself.
QByteArray withoutFraming(const QByteArray &head)
{
    QByteArray out;
    for (const QByteArray &raw : head.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.isEmpty())
            continue;
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        // The body may change its length and a connection carries one exchange, so the sender's
        // own values would no longer fit.
        if (name == "content-length" || name == "connection" || name == "transfer-encoding" || name == "keep-alive")
            continue;
        out += line + "\r\n";
    }
    return out;
}

int connectLoopback(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

TamperingProxy::TamperingProxy(const QString &serviceAddress)
{
    const QUrl url(serviceAddress);
    // port() is -1 for an address that names no port, so such an address is refused as well.
    if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1") || url.port() <= 0)
        throw std::runtime_error("the proxy stands only before a plain service on 127.0.0.1");
    m_upstreamPort = quint16(url.port());
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // The port in `a` is still 0, so bind() takes a free one, and getsockname() writes the number
    // chosen back into `a`.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_listener, 16) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &size) != 0)
        throw std::runtime_error("the proxy cannot listen");
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TamperingProxy::~TamperingProxy()
{
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    {
        std::lock_guard guard(m_lock);
        for (int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, because serve() takes it at its end to drop its descriptor; holding
    // it here would deadlock.
    for (std::thread &t : m_threads)
        t.join();
    ::close(m_listener);
}

QString TamperingProxy::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TamperingProxy::setRewrite(Rewrite rewrite)
{
    // Answers for which serve() has already copied the callback still go through the earlier one.
    std::lock_guard guard(m_lock);
    m_rewrite = std::move(rewrite);
}

void TamperingProxy::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        // The timeout makes the loop look at m_stopping again after 200 ms without a connection.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard guard(m_lock);
        if (m_stopping) {
            ::close(fd);
            break;
        }
        m_open.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

void TamperingProxy::serve(int fd)
{
    const auto whole = [](const QByteArray &bytes) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const qint64 length = contentLength(bytes.left(end));
        // A missing length (-1) counts as 0. A head of 40 bytes with a length of 12 is whole at 40
        // + 4 + 12 = 56 bytes.
        return bytes.size() >= end + 4 + std::max<qint64>(0, length);
    };
    QByteArray request;
    if (readUntil(fd, request, whole) && request.contains("\r\n\r\n")) {
        const qsizetype end = request.indexOf("\r\n\r\n");
        const qsizetype firstLine = request.indexOf("\r\n");
        const QByteArray start = request.left(firstLine);
        const QList<QByteArray> words = start.split(' ');
        const QByteArray body = request.mid(end + 4);
        const QByteArray forwarded = start + "\r\n" + withoutFraming(request.mid(firstLine + 2, end - firstLine - 2))
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        const int upstream = connectLoopback(m_upstreamPort);
        QByteArray answer;
        if (upstream >= 0 && sendAll(upstream, forwarded) && readUntil(upstream, answer, whole) && answer.contains("\r\n\r\n")) {
            const qsizetype answerEnd = answer.indexOf("\r\n\r\n");
            const qsizetype statusEnd = answer.indexOf("\r\n");
            QByteArray answerBody = answer.mid(answerEnd + 4);
            Rewrite rewrite;
            {
                std::lock_guard guard(m_lock);
                // Copied so that the callback runs without the lock: a slow one does not hold up
                // other connections, and it may call setRewrite() itself.
                rewrite = m_rewrite;
            }
            if (rewrite && words.size() >= 2)
                answerBody = rewrite(words.at(0), words.at(1), answerBody);
            sendAll(fd,
                    answer.left(statusEnd) + "\r\n" + withoutFraming(answer.mid(statusEnd + 2, answerEnd - statusEnd - 2))
                        + "Content-Length: " + QByteArray::number(answerBody.size()) + "\r\nConnection: close\r\n\r\n"
                        + answerBody);
        }
        if (upstream >= 0)
            ::close(upstream);
    }
    std::lock_guard guard(m_lock);
    // Dropped from the list and closed under one lock, so the destructor cannot shut down a
    // descriptor number that has since been given to something else.
    std::erase(m_open, fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace testing_support
