#pragma once

// The VPN's system side on this desktop: the configuration is a file the app keeps, starting it
// starts the tunnel helper program (which listens on its socket in the user's runtime folder) and
// sends it the start line, and its connection follows the helper: connecting until the start is
// answered, connected while it carries the work, disconnected once it has ended.

#include "tunnel/TunnelSystem.h"

#include "core/Async.h"
#include "core/Clock.h"

#include <QList>
#include <QPointer>

#include <functional>

class QLocalSocket;
class QProcess;

class HelperTunnelSystem final : public TunnelSystem, private TunnelConnection {
public:
    // `program` names the helper to run when the VPN starts.
    HelperTunnelSystem(QString configurationPath, QString socketPath, std::function<QString()> program);
    ~HelperTunnelSystem() override;

    // How long a helper this app started is given to end once asked to stop, before it is told
    // to by a signal, and as long again before it is killed: the VPN reads off only once its
    // helper has ended, and one that hangs must not keep it from reading so.
    static constexpr Duration kStopLimit = std::chrono::seconds(5);

    // $XDG_RUNTIME_DIR (else /run/user/<uid>) + "/vantle/tunnel.sock", where the helper listens.
    static QString defaultSocketPath();

    QCoro::Task<std::optional<TunnelConfiguration>> load() override;
    QCoro::Task<void> save(TunnelConfiguration configuration) override;
    QCoro::Task<void> remove() override;
    void start(const TunnelConfiguration &configuration, QJsonObject options) override;
    TunnelConnection &connection() override { return *this; }

private:
    int status() const override { return m_status; }
    void stopTunnel() override;
    QCoro::Task<std::optional<QByteArray>> sendProviderMessage(QByteArray message) override;
    QCoro::Task<std::shared_ptr<TunnelSystemError>> lastDisconnectError() override;

    void setStatus(int status);
    QCoro::Task<void> begin(QJsonObject options);
    bool connectSocket();
    void readLines();
    void dropPending();
    void ended(QProcess *process);
    // Ends the helper `process` if it is still the one followed after kStopLimit: SIGTERM, then
    // as long again SIGKILL.
    void limitStop(QProcess *process, bool killing);
    static void letGo(QProcess *process);
    QCoro::Task<std::optional<QByteArray>> exchange(QByteArray line);

    QString m_configurationPath;
    QString m_socketPath;
    std::function<QString()> m_program;
    int m_status = disconnected;
    QProcess *m_process = nullptr;
    QLocalSocket *m_socket = nullptr;
    // The lines sent and not yet answered, by the "id" each carries.
    QList<std::pair<qint64, Promise<std::optional<QByteArray>>>> m_pending;
    qint64 m_nextId = 1;
    std::shared_ptr<TunnelSystemError> m_lastError;
    ClockTimer m_stopLimit;
};
