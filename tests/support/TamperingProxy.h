#pragma once

// A small HTTP proxy on loopback that stands between a device and vantle-service, as a service
// that turned against its users would: every request goes through unchanged, and a test may
// replace the body of any answer. One request per connection; each connection is served on a
// thread of its own, so the rewrite runs off the main thread.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

class TamperingProxy {
public:
    // Given the request's method and target and the service's answer, the body to send instead.
    using Rewrite = std::function<QByteArray(const QByteArray &method, const QByteArray &target, const QByteArray &body)>;

    // Forwards to the plain-HTTP service at "http://127.0.0.1:<port>". Throws std::runtime_error
    // when it cannot listen.
    explicit TamperingProxy(const QString &serviceAddress);
    ~TamperingProxy();
    TamperingProxy(const TamperingProxy &) = delete;
    TamperingProxy &operator=(const TamperingProxy &) = delete;

    // "http://127.0.0.1:<port>" of the proxy.
    QString address() const;
    // From now on every answer goes through `rewrite`; an empty one passes answers unchanged.
    void setRewrite(Rewrite rewrite);

private:
    void acceptLoop();
    void serve(int fd);

    quint16 m_upstreamPort = 0;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    Rewrite m_rewrite;
    std::vector<std::thread> m_threads;
    std::vector<int> m_open;
    std::thread m_acceptor;
};

} // namespace testing_support
