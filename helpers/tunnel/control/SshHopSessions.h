#pragma once

// The tunnel's hop chains over the core SSH sessions: each hop is reached through the one before
// it (a direct-tcpip channel of its session), pinned to its host key and logged in with the login
// the app handed for that server, or, for a hop that logs in with a key whose private half only
// the app holds, with the app's signature.

#include "helpers/tunnel/words/TunnelEngine.h"

#include "core/tunnel/TunnelMessage.h"

#include <functional>

class SshSession;

class SshHopSessions : public TunnelSessions {
public:
    // `login` gives the login the app handed for a server, if any.
    using LoginOf = std::function<std::optional<HandedLogin>(const QUuid &)>;
    // `sign` has the app sign a login request with the key of that fingerprint (none: the
    // device's key); it throws with the app's reason. Without it such hops have no login.
    using SignOf = std::function<QCoro::Task<QByteArray>(std::optional<QString> fingerprint, QByteArray data)>;
    explicit SshHopSessions(LoginOf login, SignOf sign = {}) : m_login(std::move(login)), m_sign(std::move(sign)) {}
    QCoro::Task<TunnelSessionRef> open(QList<TunnelPlan::Hop> hops) override;

private:
    // Logs in with the app's signature; a handed password is tried when that fails.
    QCoro::Task<std::shared_ptr<SshSession>> signedByApp(TunnelPlan::Hop hop, std::shared_ptr<SshSession> via, QString password);

    LoginOf m_login;
    SignOf m_sign;
};

// The session at the end of a chain; it keeps the hops before it open, and letting go of it ends them.
class SshHopSession : public TunnelSession {
public:
    explicit SshHopSession(std::shared_ptr<SshSession> session) : m_session(std::move(session)) {}
    QCoro::Task<QStringList> networks() override;
    QCoro::Task<int> openTcp(QString host, quint16 port) override;
    // The first "nameserver" of the server's /etc/resolv.conf (asked once), else 127.0.0.1.
    QCoro::Task<QString> resolver() override;
    bool isOpen() const override;
    const std::shared_ptr<SshSession> &session() const { return m_session; }

private:
    std::shared_ptr<SshSession> m_session;
    std::optional<QString> m_resolver;
};

// The first name server in the text of a resolv.conf; none when it names none.
std::optional<QString> nameServerIn(const QString &resolvConf);

// The networks in the output of `ip -4 -o addr show scope global` ("10.1.2.0/24"), in order.
QStringList networksFromAddressList(const QString &output);
