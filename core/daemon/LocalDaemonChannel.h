#pragma once

#include "core/daemon/DaemonChannel.h"

#include <QCoro/QCoroTask>

#include <memory>

class LocalDaemonEndpoint;

// A DaemonChannel on a Unix socket of this machine (a daemon running locally, and the test
// daemon in tests and benchmarks). Its I/O runs on one thread shared by all local channels, so
// the receiver is called off the main thread, as with an SSH channel.
class LocalDaemonChannel final : public DaemonChannel {
public:
    // Connects to the socket at `path`. Throws CoreError::connectionFailed when nothing listens
    // there. Await on the main thread.
    static QCoro::Task<std::shared_ptr<LocalDaemonChannel>> connect(QString path);

    // Closes the channel.
    ~LocalDaemonChannel() override;

    void start(std::shared_ptr<Receiver> receiver) override;
    void write(QByteArray bytes) override;
    void close() override;

private:
    LocalDaemonChannel();
    LocalDaemonEndpoint *m_endpoint;
};
