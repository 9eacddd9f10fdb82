#pragma once

#include "core/daemon/DaemonChannel.h"
#include "core/daemon/DaemonSessionProtocol.h"

#include <QStringList>

#include <memory>

// The daemon session over any DaemonChannel: JSON-RPC 2.0, one message per line
// (docs/daemon-protocol.md). A side session is simply a further DaemonSession on another channel
// of the same SSH session.
class DaemonSession final : public DaemonSessionProtocol {
public:
    // The longest line accepted from the daemon; a longer one ends the session.
    static constexpr qsizetype maxLineBytes = qsizetype(64) * 1024 * 1024;

    // Opens a session on `channel`: sends the client's "hello" naming `client` and `features`,
    // then waits for the daemon's greeting. Throws CoreError::notConnected when the channel ends
    // first and CoreError::daemonError when the daemon refuses the client; the listener then
    // hears nothing. Await on the main thread.
    static QCoro::Task<std::shared_ptr<DaemonSession>> open(std::shared_ptr<DaemonChannel> channel, QString client,
                                                            QStringList features, std::shared_ptr<DaemonListener> listener);

    // Closes the session.
    ~DaemonSession() override;

    QCoro::Task<QString> call(QString method, QString params) override;
    void close() noexcept override;
    bool isOpen() const override;
    QString hello() const override { return m_hello; }

    struct Link;

private:
    DaemonSession(std::shared_ptr<Link> link, QString hello);

    std::shared_ptr<Link> m_link;
    QString m_hello;
};

// Where a login's daemon listens: $VANTLED_SOCKET when set in the login's environment, else
// this path under the login's home folder.
namespace DaemonSocket {
inline constexpr char environmentVariable[] = "VANTLED_SOCKET";
inline QString defaultPath(const QString &home)
{
    return home + QStringLiteral("/.vantled/vantled.sock");
}
} // namespace DaemonSocket
