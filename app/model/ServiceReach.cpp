#include "app/model/ServiceReach.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

namespace ServiceReach {

namespace {
QString unbracketed(const QString &host);
}

bool isLoopbackHost(const QString &host)
{
    const QString text = unbracketed(host);
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(text);
    return !address.isNull() && address.isLoopback();
}

namespace {

QString unbracketed(const QString &host)
{
    const QString text = host.trimmed();
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        return text.mid(1, text.size() - 2);
    return text;
}

// A forward this computer listens on for loopback connections at `port`.
bool listensHereOn(const SavedForward &forward, int port)
{
    return forward.kind == SavedForward::Kind::local && forward.listenPort == port
        && (forward.listenHost.isEmpty() || isLoopbackHost(forward.listenHost) || forward.listenHost == QLatin1String("0.0.0.0")
            || forward.listenHost == QLatin1String("::"));
}

// `url` with its host and port replaced; the path and pin stay.
QString moved(QUrl url, const QString &host, int port)
{
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    url.setHost(bare);
    url.setPort(port);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

std::optional<QUuid> forwardingServer(const QString &appAddress, const QList<SavedForward> &forwards)
{
    const QUrl url(appAddress.trimmed());
    if (!url.isValid() || !isLoopbackHost(url.host()))
        return std::nullopt;
    const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
    for (const SavedForward &forward : forwards)
        if (listensHereOn(forward, port))
            return forward.serverID;
    return std::nullopt;
}

std::optional<QString> addressFrom(const QString &appAddress, const Server &server, const QList<SavedForward> &forwards)
{
    const QString text = appAddress.trimmed();
    const QUrl url(text);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
    if (!isLoopbackHost(url.host())) {
        // The service on this very server (Set Up's, listening on its own addresses too): its
        // loopback, which no firewall or address translation stands in front of.
        if (url.host().compare(unbracketed(server.host), Qt::CaseInsensitive) == 0)
            return moved(url, QStringLiteral("127.0.0.1"), port);
        return text;
    }
    for (const SavedForward &forward : forwards) {
        if (!listensHereOn(forward, port))
            continue;
        if (forward.serverID == server.id)
            return moved(url, forward.targetHost.isEmpty() ? QStringLiteral("127.0.0.1") : forward.targetHost,
                         int(forward.targetPort));
        // Another server's forward: to a loopback there only that server reaches; a host of its
        // network may be one this server reaches too.
        if (forward.targetHost.isEmpty() || isLoopbackHost(forward.targetHost))
            return std::nullopt;
        return moved(url, forward.targetHost, int(forward.targetPort));
    }
    // This computer's own loopback: the same machine only for a server on it, logged in to directly.
    if (!server.viaID && isLoopbackHost(server.host))
        return text;
    return std::nullopt;
}

QString unreachableText(const QString &serverName)
{
    return QCoreApplication::translate("ServiceReach",
                                       "Pushes and relayed messages from %1 need the account service to be reachable from it")
        .arg(serverName);
}

} // namespace ServiceReach
