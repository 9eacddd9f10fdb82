#pragma once

// The tunnel's hop chains over the core SSH sessions: each hop is reached through the one before
// it (a direct-tcpip channel of its session), pinned to its host key and logged in with the login
// the app handed for that server.

#include "extensions/tunnel/TunnelEngine.h"

#include "core/tunnel/TunnelMessage.h"

#include <functional>

class SshSession;

class SshHopSessions : public TunnelSessions {
public:
    // `login` gives the login the app handed for a server, if any.
    using LoginOf = std::function<std::optional<HandedLogin>(const QUuid &)>;
    explicit SshHopSessions(LoginOf login) : m_login(std::move(login)) {}
    QCoro::Task<TunnelSessionRef> open(QList<TunnelPlan::Hop> hops) override;

private:
    LoginOf m_login;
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
