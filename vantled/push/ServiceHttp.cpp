/*
 * Carries out one HTTP/1.1 request over a fresh connection and reads the answer to its end.
 * serviceExchange checks address, path and headers before it opens anything, then connects, does
 * the TLS handshake where the address asks for it, writes the request and reads until the service
 * closes. One Deadline, set before connecting, is shared by the steps, and each socket wait is cut
 * to what is left of it. Link owns the socket and the TLS objects, so an early return releases
 * them. Failures come back as status 0 with the reason in the error string.
 */
#include "vantled/push/ServiceHttp.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Atomic because exchanges on other threads read it while setServiceDeadline may change it.
std::atomic<int> deadlineMs{serviceDeadlineMs};

using SteadyClock = std::chrono::steady_clock;

// When an exchange must have ended, and how long the next wait may take (at most a wait's own
// limit; 0 once the deadline passed). The wait is rounded up, so that a wait that ends finds the
// deadline passed: rounded down, the last fraction of a millisecond ended a read with no time
// left, and an answer still coming was taken for none.
struct Deadline {
    SteadyClock::time_point at;
    int waitMs() const
    {
        // With 0.4 ms left this gives 1, with 40 seconds left 15000, and after the deadline 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - SteadyClock::now()).count();
        return int(std::clamp<int64_t>(left, 0, int64_t(serviceTimeoutSeconds) * 1000));
    }
    bool passed() const { return SteadyClock::now() >= at; }
};

// The socket's reads and writes wait no longer than the deadline leaves; false once it passed.
bool limitWaits(int fd, const Deadline &deadline)
{
    // A zero timeval would mean waiting without limit, so a spent deadline has to return before
    // setsockopt.
    const int ms = deadline.waitMs();
    if (ms <= 0)
        return false;
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return true;
}

struct Address {
    bool tls = false;
    std::string host;
    std::string port;
    std::string path; // ends in "/"
    std::string pin;  // lower-case hex SHA-256 of the certificate, or empty
};

bool parseAddress(const std::string &text, Address &out, std::string *error)
{
    std::string rest = text;
    // A fragment that isn't a pin is cut off and otherwise ignored.
    if (const auto hash = rest.find('#'); hash != std::string::npos) {
        const std::string fragment = rest.substr(hash + 1);
        rest.resize(hash);
        if (fragment.rfind("sha256:", 0) == 0) {
            // Lower case, because startTls compares the pin with what hex gives as plain text.
            out.pin = fragment.substr(7);
            std::transform(out.pin.begin(), out.pin.end(), out.pin.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (out.pin.size() != 64 || out.pin.find_first_not_of("0123456789abcdef") != std::string::npos) {
                *error = "the service's pin is not a SHA-256";
                return false;
            }
        }
    }
    if (rest.rfind("https://", 0) == 0) {
        out.tls = true;
        rest = rest.substr(8);
    } else if (rest.rfind("http://", 0) == 0) {
        rest = rest.substr(7);
    } else {
        *error = "the service's address is not http or https";
        return false;
    }
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    // "host:8443/push" splits into authority "host:8443" and path "/push/"; the slash at the end
    // lets serviceExchange append the request's path directly.
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (out.path.back() != '/')
        out.path += '/';
    // The path goes into the request line unescaped, where a space or line break would end it
    // early and a "?" would turn the appended path into a query.
    if (out.path.find_first_of(" \r\n?") != std::string::npos) {
        *error = "the service's address has a path that can't be sent";
        return false;
    }
    out.port = out.tls ? "443" : "80";
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            *error = "the service's address is malformed";
            return false;
        }
        // "[::1]:8080" gives host "::1" and port "8080"; getaddrinfo wants no brackets.
        out.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            out.port = authority.substr(close + 2);
    } else {
        const auto colon = authority.rfind(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            out.port = authority.substr(colon + 1);
    }
    if (out.host.empty() || out.host.find_first_of(" \r\n@") != std::string::npos || out.port.empty()
        || out.port.find_first_not_of("0123456789") != std::string::npos) {
        *error = "the service's address is malformed";
        return false;
    }
    return true;
}

// Judges the resolved address and not the name: an IPv4 address whose first byte is 127, or the
// IPv6 loopback address. Other families count as remote.
bool loopback(const sockaddr *address)
{
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    return false;
}

// A signal restarts the poll with the time that is left then. True also comes for a socket in
// error, so connectTo asks SO_ERROR afterwards.
bool waitFor(int fd, short events, const Deadline &deadline)
{
    pollfd p{fd, events, 0};
    int r;
    do
        r = poll(&p, 1, deadline.waitMs());
    while (r < 0 && errno == EINTR);
    return r == 1;
}

// A connected socket; -1 with why in `error`. Plain connections go to loopback addresses only.
int connectTo(const Address &a, const Deadline &deadline, std::string *error)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (const int r = getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &found); r != 0) {
        *error = std::string("the service's host can't be found: ") + gai_strerror(r);
        return -1;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
    *error = "the service can't be reached";
    for (addrinfo *ai = found; ai; ai = ai->ai_next) {
        if (!a.tls && !loopback(ai->ai_addr)) {
            *error = "plain http goes to loopback only";
            continue;
        }
        // Non-blocking, so that connect returns at once and waitFor can bound the wait; a blocking
        // connect would follow the kernel's own limit.
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0)
            continue;
        int r = connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
            int soError = 0;
            socklen_t length = sizeof soError;
            // POLLOUT tells only that the attempt is over; SO_ERROR tells whether it succeeded.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            r = soError == 0 ? 0 : -1;
        }
        if (r == 0) {
            // Back to blocking: from here the socket timeouts of limitWaits bound the waits.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            if (limitWaits(fd, deadline))
                return fd;
        }
        close(fd);
    }
    return -1;
}

std::string hex(const unsigned char *data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Owns the socket and TLS state of one exchange. The destructor frees ssl before the socket it
// uses, and closes fd itself since SSL_set_fd doesn't hand over ownership.
struct Link {
    Deadline deadline;
    int fd = -1;
    SSL_CTX *ctx = nullptr;
    SSL *ssl = nullptr;
    ~Link()
    {
        if (ssl)
            SSL_free(ssl);
        if (ctx)
            SSL_CTX_free(ctx);
        if (fd >= 0)
            close(fd);
    }
    // Whether the read or write that gave `n` ended only because its wait ran out: the kernel's
    // timer counts in ticks of a few milliseconds and can end a wait before the deadline, which
    // is then waited for again.
    bool waitRanOut(long n) const
    {
        if (n > 0)
            return false;
        if (ssl) {
            const int why = SSL_get_error(ssl, int(n));
            return why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE;
        }
        // A result of 0 means the other side closed, which is no timeout.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    bool writeAll(const std::string &data)
    {
        size_t done = 0;
        while (done < data.size()) {
            if (!limitWaits(fd, deadline))
                return false;
            const long n = ssl ? SSL_write(ssl, data.data() + done, int(data.size() - done))
                               : ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                // done hasn't moved, so SSL_write is repeated with the same data, as OpenSSL
                // requires after a WANT result.
                if (waitRanOut(n))
                    continue;
                return false;
            }
            done += size_t(n);
        }
        return true;
    }
    // Reads until the service closes, the deadline passes, an error comes or most is reached, and
    // returns what came without telling which; the last read can go past most by up to 4095 bytes.
    std::string readAll(size_t most)
    {
        std::string out;
        char buffer[4096];
        while (out.size() < most) {
            if (!limitWaits(fd, deadline))
                break;
            const long n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (waitRanOut(n))
                    continue;
                break;
            }
            out.append(buffer, size_t(n));
        }
        return out;
    }
};

// Two ways to know the service: without a pin, OpenSSL checks CA chain and host name during the
// handshake; with one, the handshake accepts whatever certificate comes and its digest is compared
// afterwards. serviceExchange writes nothing of the request before this returns true.
bool startTls(Link &link, const Address &a, std::string *error)
{
    link.ctx = SSL_CTX_new(TLS_client_method());
    if (!link.ctx) {
        *error = "TLS can't start";
        return false;
    }
    SSL_CTX_set_min_proto_version(link.ctx, TLS1_2_VERSION);
    if (a.pin.empty()) {
        SSL_CTX_set_verify(link.ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(link.ctx);
        // A static daemon runs on systems whose bundle lies elsewhere than where it was built.
        for (const char *bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                   "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"})
            if (access(bundle, R_OK) == 0)
                SSL_CTX_load_verify_locations(link.ctx, bundle, nullptr);
    }
    link.ssl = SSL_new(link.ctx);
    SSL_set_fd(link.ssl, link.fd);
    // The name goes out in the handshake with a pin too, which lets a server with several hosts
    // choose its certificate.
    SSL_set_tlsext_host_name(link.ssl, a.host.c_str());
    if (a.pin.empty())
        SSL_set1_host(link.ssl, a.host.c_str());
    if (SSL_connect(link.ssl) != 1) {
        const long verified = SSL_get_verify_result(link.ssl);
        if (a.pin.empty() && verified != X509_V_OK)
            *error = verified == X509_V_ERR_HOSTNAME_MISMATCH
                ? "the service's certificate is for another host"
                : "the service's certificate is not signed by a CA this system trusts";
        else
            *error = "the TLS handshake with the service failed";
        return false;
    }
    if (!a.pin.empty()) {
        // The digest covers the whole certificate, so one renewed with the same key needs a new
        // pin.
        X509 *certificate = SSL_get1_peer_certificate(link.ssl);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        const bool same = certificate && X509_digest(certificate, EVP_sha256(), digest, &length) == 1
            && hex(digest, length) == a.pin;
        X509_free(certificate);
        if (!same) {
            *error = "the service's certificate is not the pinned one";
            return false;
        }
    }
    return true;
}

} // namespace

// Refuses empty text, anything over 4096 bytes and line breaks, which would let a value begin a
// header of its own.
bool headerSafe(const std::string &text)
{
    return !text.empty() && text.size() <= 4096 && text.find_first_of("\r\n") == std::string::npos;
}

// An exchange under way keeps the limit it read at its start; a negative value restores the
// default as 0 does.
void setServiceDeadline(int ms)
{
    deadlineMs = ms > 0 ? ms : serviceDeadlineMs;
}

ServiceAnswer serviceExchange(const std::string &base, const std::string &method, const std::string &path,
                              const std::vector<std::pair<std::string, std::string>> &headers, const std::string &body,
                              std::string *error)
{
    Address address;
    if (!parseAddress(base, address, error))
        return {};
    if (path.find_first_of(" \r\n") != std::string::npos) {
        *error = "the request's path can't be sent";
        return {};
    }
    for (const auto &[name, value] : headers)
        if (!headerSafe(name) || !headerSafe(value)) {
            *error = "a header of the request can't be sent";
            return {};
        }
    const int ms = deadlineMs.load();
    Link link;
    link.deadline.at = SteadyClock::now() + std::chrono::milliseconds(ms);
    char took[96];
    std::snprintf(took, sizeof took, "the service took longer than %g s over the exchange", ms / 1000.0);
    link.fd = connectTo(address, link.deadline, error);
    if (link.fd < 0) {
        // Once time is up, the limit is the reason to report, whatever step it cut short.
        if (link.deadline.passed())
            *error = took;
        return {};
    }
    if (address.tls && !startTls(link, address, error)) {
        if (link.deadline.passed())
            *error = took;
        return {};
    }
    // Puts back the brackets parseAddress took off: host "::1" and port 8080 become "[::1]:8080".
    const std::string host = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    std::string request = method + " " + address.path + path + " HTTP/1.1\r\nHost: " + host + ":" + address.port + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    // Connection: close asks the service to end the connection after its answer, which is how
    // readAll finds the end.
    request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (!link.writeAll(request)) {
        *error = link.deadline.passed() ? took : "the request couldn't be sent";
        return {};
    }
    const std::string answer = link.readAll(largestServiceAnswer);
    // An answer still coming at the deadline is given up, whatever came of it.
    if (link.deadline.passed()) {
        *error = took;
        return {};
    }
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) {
        *error = "the service gave no answer";
        return {};
    }
    ServiceAnswer out;
    // In "HTTP/1.1 200" the status begins at index 9 and the text is 12 long, the least accepted
    // above.
    out.status = std::atoi(answer.c_str() + 9);
    // Without a blank line the status still counts and the body stays empty.
    if (const auto end = answer.find("\r\n\r\n"); end != std::string::npos)
        out.body = answer.substr(end + 4);
    return out;
}
