#pragma once

// A small web server on loopback for the port forward tests and benchmarks, and blocking clients
// that reach it directly, through a forward, or through a SOCKS5 proxy. Every connection runs on
// a thread of its own, so clients may block the main thread.
//
// GET /bytes/<n> answers n bytes of a known pattern; GET /cut/<n> announces n bytes, sends half of
// them and closes the connection; a path given a page answers that page.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

class LoopbackWeb {
public:
    // Listens on 127.0.0.1 and, where the machine has it, on ::1 (the same port). Throws
    // std::runtime_error when it cannot listen.
    LoopbackWeb();
    // The same on the first of these ports that is free (0: any).
    explicit LoopbackWeb(const QList<quint16> &ports);
    ~LoopbackWeb();
    LoopbackWeb(const LoopbackWeb &) = delete;
    LoopbackWeb &operator=(const LoopbackWeb &) = delete;

    quint16 port() const { return m_port; }
    bool hasIpv6() const { return m_fds.size() > 1; }
    // Requests answered so far.
    int served() const { return m_served.load(); }
    // The CPU time the threads answering requests spent on the requests answered so far, in
    // seconds (each thread's own clock, read as its request ends).
    double servingCpu() const { return double(m_servingNs.load()) / 1e9; }
    // How often those threads waited (for room in their sockets, mostly).
    qint64 servingWaits() const { return m_servingWaits.load(); }
    // From now on GET `path` (its query left out) answers `html` as a web page.
    void setPage(const QByteArray &path, const QByteArray &html);
    // How often `path` was asked for (with any query).
    int asked(const QByteArray &path) const;

private:
    void acceptLoop(int listener);
    void serve(int fd);

    std::vector<int> m_fds;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_served{0};
    std::atomic<qint64> m_servingNs{0};
    std::atomic<qint64> m_servingWaits{0};
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
    std::vector<int> m_open; // connections being served: shut down when the server goes
    mutable std::mutex m_pagesLock;
    std::map<QByteArray, QByteArray> m_pages;
    std::map<QByteArray, int> m_asked;
};

// What a client read.
struct WebReply {
    bool connected = false;
    int status = 0;
    // The body's length, and whether every byte of it matched the server's pattern.
    qint64 bodyBytes = 0;
    bool intact = false;
    // The reads that brought the reply, and the CPU time the reading thread spent on it (s).
    qint64 reads = 0;
    double cpu = 0;
    qint64 waits = 0; // how often the reading thread waited
};

// A blocking TCP connection to an address literal ("127.0.0.1", "::1"); -1 when it fails.
int connectTcp(const QString &address, quint16 port);
// Sends a GET for `path` on a connected socket and reads to the end; closes the socket. With a
// pause, a slow reader: it waits that long before reading, and again after every 2 MB it read, so
// whatever carries the bytes has to hold them back meanwhile.
WebReply httpGet(int fd, const QByteArray &path, int pauseMs = 0);
// Connects to host:port through the SOCKS5 proxy on `fd` (a name, or an IPv4 or IPv6 address);
// the proxy's reply code (0 when it connected), -1 when the proxy did not answer as SOCKS5.
int socksConnect(int fd, const QString &host, quint16 port, quint8 command = 1);
// A GET straight through a forward's local port.
WebReply getThrough(quint16 localPort, const QByteArray &path);

} // namespace testing_support
