#include "extensions/tunnel/SshHopSessions.h"

#include "core/Errors.h"
#include "core/ssh/LibsshSession.h"
#include "core/ssh/SshSession.h"
#include "extensions/tunnel/TunnelNetworkPlan.h"

#include <QRegularExpression>

QCoro::Task<TunnelSessionRef> SshHopSessions::open(QList<TunnelPlan::Hop> hops)
{
    if (hops.isEmpty())
        throw UserError(QStringLiteral("The tunnel has no server to go through."));
    std::shared_ptr<SshSession> session;
    for (const auto &hop : hops) {
        const QString name = hop.name.isEmpty() ? hop.host : hop.name;
        // Every hop is pinned: a host without a recorded key is never trusted on first sight.
        if (hop.hostKey.trimmed().isEmpty())
            throw UserError(QStringLiteral("%1 has no recorded host key. Check its identity in Vantle first.").arg(name));
        const auto login = m_login(hop.id);
        // No key of this computer's own is used unless the app handed it.
        if (login && !login->privateKey.isEmpty())
            session = co_await SshSession::connectWithPrivateKey(hop.host, hop.port, hop.hostKey, hop.user, login->privateKey, session);
        else if (login && !login->password.isEmpty())
            session = co_await SshSession::connectWithPassword(hop.host, hop.port, hop.hostKey, hop.user, login->password, session);
        else
            throw UserError(QStringLiteral("Vantle gave the tunnel no login for %1.").arg(name));
    }
    co_return std::make_shared<SshHopSession>(session);
}

QCoro::Task<QStringList> SshHopSession::networks()
{
    const CommandResult result = co_await m_session->run(QStringLiteral("ip -4 -o addr show scope global"));
    co_return networksFromAddressList(QString::fromUtf8(result.stdOut));
}

QCoro::Task<int> SshHopSession::openTcp(QString host, quint16 port)
{
    auto *libssh = dynamic_cast<LibsshSession *>(m_session.get());
    if (!libssh)
        throw UserError(QStringLiteral("This connection carries no TCP."));
    co_return co_await libssh->openHop(host, port);
}

QCoro::Task<QString> SshHopSession::resolver()
{
    if (!m_resolver) {
        const CommandResult result = co_await m_session->run(QStringLiteral("cat /etc/resolv.conf"));
        m_resolver = nameServerIn(QString::fromUtf8(result.stdOut)).value_or(QStringLiteral("127.0.0.1"));
    }
    co_return *m_resolver;
}

bool SshHopSession::isOpen() const
{
    return m_session->isOpen();
}

std::optional<QString> nameServerIn(const QString &resolvConf)
{
    for (const auto &line : resolvConf.split(u'\n')) {
        const auto words = line.simplified().split(u' ');
        if (words.size() >= 2 && words[0] == u"nameserver") {
            // A link-local IPv6 server's zone names an interface of the server, not ours: left as it is.
            return words[1];
        }
    }
    return std::nullopt;
}

QStringList networksFromAddressList(const QString &output)
{
    static const QRegularExpression inet(QStringLiteral("\\binet (\\d+\\.\\d+\\.\\d+\\.\\d+/\\d+)"));
    QStringList out;
    for (const auto &line : output.split(u'\n')) {
        const auto match = inet.match(line);
        if (!match.hasMatch())
            continue;
        const auto network = IPv4Network::parse(match.captured(1));
        if (!network)
            continue;
        const QString text = QStringLiteral("%1/%2").arg(ipv4Text(network->address)).arg(network->prefixLength);
        if (!out.contains(text))
            out.append(text);
    }
    return out;
}
