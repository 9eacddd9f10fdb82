#pragma once

// Stand-ins for the VPN's system side and the helper's installation: a kept configuration in
// memory, starts recorded (and failed on demand), a connection whose status the test sets and
// whose messages it answers, and an install the test finishes.

#include "core/Async.h"
#include "core/tunnel/TunnelMessage.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelSystem.h"

#include <QJsonDocument>
#include <QList>

#include <functional>

namespace testing_support {

class FakeTunnelConnection : public TunnelConnection {
public:
    int status() const override { return m_status; }
    void setStatus(int status)
    {
        if (status == m_status)
            return;
        m_status = status;
        Q_EMIT statusChanged();
    }
    void stopTunnel() override
    {
        ++stops;
        if (m_status == connected || m_status == connecting || m_status == reasserting)
            setStatus(disconnecting);
    }
    QCoro::Task<std::optional<QByteArray>> sendProviderMessage(QByteArray message) override
    {
        const TunnelMessage decoded = TunnelMessage::fromData(message);
        sent.append(decoded);
        if (hold) {
            Promise<void> held;
            holds.append(held);
            co_await std::move(held);
        }
        if (!answer)
            co_return std::nullopt;
        const auto report = answer(decoded);
        if (!report)
            co_return std::nullopt;
        co_return QJsonDocument(report->toJson()).toJson(QJsonDocument::Compact);
    }
    QCoro::Task<std::shared_ptr<TunnelSystemError>> lastDisconnectError() override
    {
        std::shared_ptr<TunnelSystemError> copy = lastError; // g++ 12 moves from a member named in co_return
        co_return copy;
    }
    void noticeSign() { Q_EMIT signRequested(); }
    // The kinds of the messages sent, in order: "work", "logins", "signature", "status".
    QStringList kinds() const
    {
        static const char *names[] = {"work", "logins", "signature", "status"};
        QStringList out;
        for (const auto &m : sent)
            out << QString::fromLatin1(names[m.kind.index()]);
        return out;
    }

    QList<TunnelMessage> sent;
    std::function<std::optional<TunnelReport>(const TunnelMessage &)> answer = [](const TunnelMessage &) {
        return std::optional<TunnelReport>(TunnelReport{});
    };
    std::shared_ptr<TunnelSystemError> lastError;
    int stops = 0;
    // Held messages wait until the test fulfils their promise.
    bool hold = false;
    QList<Promise<void>> holds;

private:
    int m_status = disconnected;
};

class FakeTunnelSystem : public TunnelSystem {
public:
    QCoro::Task<std::optional<TunnelConfiguration>> load() override
    {
        ++loads;
        if (loadFails)
            throw UserError(QStringLiteral("unreadable"));
        std::optional<TunnelConfiguration> copy = kept; // g++ 12 moves from a member named in co_return
        co_return copy;
    }
    QCoro::Task<void> save(TunnelConfiguration configuration) override
    {
        ++saves;
        kept = std::move(configuration);
        co_return;
    }
    QCoro::Task<void> remove() override
    {
        ++removes;
        kept.reset();
        co_return;
    }
    void start(const TunnelConfiguration &configuration, QJsonObject options) override
    {
        starts.append({configuration, options});
        if (!startErrors.isEmpty()) {
            const auto error = startErrors.takeFirst();
            if (error)
                std::rethrow_exception(error);
        }
        fake.setStatus(TunnelConnection::connecting);
    }
    TunnelConnection &connection() override { return fake; }

    FakeTunnelConnection fake;
    std::optional<TunnelConfiguration> kept;
    bool loadFails = false;
    int loads = 0, saves = 0, removes = 0;
    QList<std::pair<TunnelConfiguration, QJsonObject>> starts;
    // Each start takes the first entry: an error to throw, or none for a start that goes.
    QList<std::exception_ptr> startErrors;
};

class FakeHelperInstall : public HelperInstall {
public:
    bool hasProgram() const override { return program; }
    bool installed() const override { return isInstalled; }
    QCoro::Task<Outcome> install(std::function<void()> prompting) override
    {
        ++installs;
        Promise<Outcome> outcome;
        pending.append(outcome);
        if (prompting)
            prompting();
        co_return co_await std::move(outcome);
    }
    QCoro::Task<Outcome> installWithPassword(QByteArray password) override
    {
        passwords.append(std::move(password));
        Promise<Outcome> outcome;
        pending.append(outcome);
        co_return co_await std::move(outcome);
    }
    // Ends the oldest install with `outcome` (installed sets the helper in place).
    void finish(Outcome outcome)
    {
        if (outcome.kind == Outcome::Kind::installed)
            isInstalled = true;
        pending.takeFirst().fulfil(outcome);
    }
    QString installedProgram() const override { return program_; }
    // As the real install words it: root's, 0750 to one group, with the root-owned owner file.
    QString manualCommand() const override
    {
        return QStringLiteral(
            "sudo install -D -o root -g 1000 -m 0750 '/usr/lib/vantle/vantle-tunnel' '/usr/local/libexec/vantle/vantle-tunnel' && "
            "echo 1000 | sudo tee '/usr/local/libexec/vantle/vantle-tunnel.owner' >/dev/null && "
            "sudo chmod 0644 '/usr/local/libexec/vantle/vantle-tunnel.owner' && "
            "sudo setcap cap_net_admin+ep '/usr/local/libexec/vantle/vantle-tunnel'");
    }
    QString appFolder() const override { return QStringLiteral("/opt/vantle"); }

    bool program = true;
    bool isInstalled = true;
    QString program_;
    int installs = 0;
    QList<Promise<Outcome>> pending;
    // The passwords installs were given, in order.
    QList<QByteArray> passwords;
};

} // namespace testing_support
