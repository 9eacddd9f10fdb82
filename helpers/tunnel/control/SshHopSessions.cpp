#include "helpers/tunnel/control/SshHopSessions.h"

#include "core/Errors.h"
#include "core/keys/SshWire.h"
#include "core/ssh/LibsshSession.h"
#include "helpers/tunnel/control/AppSignAgent.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace {
Q_LOGGING_CATEGORY(lcHopSessions, "tunnel")

// Apart from the coroutine: g++ 12 mishandles a conditional's temporaries inside one.
QString handedPassword(const std::optional<HandedLogin> &login)
{
    return login ? login->password : QString();
}
} // namespace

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
        const bool keyLogin = hop.login.kind == TunnelPlan::Login::Kind::deviceKey
            || hop.login.kind == TunnelPlan::Login::Kind::savedKey;
        // No key of this computer's own is used unless the app handed it or signs with it.
        if (login && !login->privateKey.isEmpty())
            session = co_await SshSession::connectWithPrivateKey(hop.host, hop.port, hop.hostKey, hop.user, login->privateKey,
                                                                 session);
        else if (keyLogin && m_sign && !hop.login.publicLine.isEmpty())
            session = co_await signedByApp(hop, session, handedPassword(login));
        else if (login && !login->password.isEmpty())
            session = co_await SshSession::connectWithPassword(hop.host, hop.port, hop.hostKey, hop.user, login->password,
                                                               session);
        else
            throw UserError(QStringLiteral("Vantle gave the tunnel no login for %1.").arg(name));
    }
    co_return std::make_shared<SshHopSession>(session);
}

QCoro::Task<std::shared_ptr<SshSession>> SshHopSessions::signedByApp(TunnelPlan::Hop hop, std::shared_ptr<SshSession> via,
                                                                     QString password)
{
    const QString name = hop.name.isEmpty() ? hop.host : hop.name;
    const auto blob = ssh_wire::publicLineBlob(hop.login.publicLine);
    if (!blob)
        throw UserError(QStringLiteral("The key %1 logs in with can't be read.").arg(name));
    std::optional<QString> fingerprint;
    if (hop.login.kind == TunnelPlan::Login::Kind::savedKey)
        fingerprint = hop.login.fingerprint;
    const SignOf sign = m_sign;
    AppSignAgent agent(*blob, [sign, fingerprint](QByteArray data) { return sign(fingerprint, std::move(data)); });
    const int socket = agent.takeLoginSocket();
    if (socket < 0)
        throw UserError(QStringLiteral("The tunnel can't ask Vantle to sign the login to %1.").arg(name));
    std::exception_ptr failure;
    try {
        auto session = co_await connectThroughAgent(hop.host, hop.port, hop.hostKey, hop.user, hop.login.publicLine, socket, via);
        qCInfo(lcHopSessions, "logged in to %s with Vantle's signature", qUtf8Printable(name));
        co_return session;
    } catch (...) {
        failure = std::current_exception();
    }
    // The server's saved password, when the app handed one, is the way in still.
    if (!password.isEmpty()) {
        qCInfo(lcHopSessions, "the login to %s with Vantle's signature failed; trying its password", qUtf8Printable(name));
        co_return co_await SshSession::connectWithPassword(hop.host, hop.port, hop.hostKey, hop.user, password, via);
    }
    // The app's refusal says more than the server's closed door.
    if (agent.refusal())
        throw UserError(QStringLiteral("Vantle didn't sign the login to %1: %2").arg(name, *agent.refusal()));
    std::rethrow_exception(failure);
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
