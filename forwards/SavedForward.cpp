#include "forwards/SavedForward.h"

#include "core/Clock.h"
#include "core/Json.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace saved_forward {

QString forwardText(const char *text)
{
    return QCoreApplication::translate("SavedForward", text);
}

constexpr qint64 defaultPort = 3000;

QString number(qint64 value)
{
    return QString::number(value);
}

quint16 clampedPort(qint64 port)
{
    return quint16(std::clamp<qint64>(port, 0, 65535));
}

bool isThisMachine(const QString &host)
{
    const QString lower = host.toLower();
    return lower.isEmpty() || lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1")
        || lower == QLatin1String("::1");
}

// The body's members under the names the file uses; the account's items carry the same in
// snake_case.
struct Key {
    const char *file;
    const char *synced;
};
constexpr Key serverKey{"serverId", "server_id"};
constexpr Key nameKey{"name", "name"};
constexpr Key kindKey{"kind", "kind"};
constexpr Key listenHostKey{"listenHost", "listen_host"};
constexpr Key listenPortKey{"listenPort", "listen_port"};
constexpr Key targetHostKey{"targetHost", "target_host"};
constexpr Key targetPortKey{"targetPort", "target_port"};
constexpr Key startKey{"startAutomatically", "start_automatically"};
constexpr Key updatedKey{"updatedAt", "updated_at"};

SavedForward readBody(const QJsonObject &o, bool synced)
{
    auto key = [synced](const Key &k) { return synced ? k.synced : k.file; };
    SavedForward f;
    f.serverID = json::required<QUuid>(o, key(serverKey));
    f.name = json::required<QString>(o, key(nameKey));
    const auto kind = SavedForward::kindNamed(json::required<QString>(o, key(kindKey)));
    if (!kind)
        json::fail(QStringLiteral("unknown forward kind"));
    f.kind = *kind;
    f.listenHost = json::required<QString>(o, key(listenHostKey));
    f.listenPort = json::required<qint64>(o, key(listenPortKey));
    f.targetHost = json::required<QString>(o, key(targetHostKey));
    f.targetPort = json::required<qint64>(o, key(targetPortKey));
    f.startAutomatically = json::required<bool>(o, key(startKey));
    if (synced) {
        const QDateTime at = QDateTime::fromString(json::required<QString>(o, key(updatedKey)), Qt::ISODate);
        if (!at.isValid())
            json::fail(QStringLiteral("updated_at is not an ISO 8601 date"));
        f.updatedAt = Date::fromQDateTime(at);
    } else {
        f.updatedAt = json::required<Date>(o, key(updatedKey));
    }
    return f;
}

QJsonObject writeBody(const SavedForward &f, bool synced)
{
    auto key = [synced](const Key &k) { return synced ? k.synced : k.file; };
    QJsonObject o;
    json::put(o, key(serverKey), f.serverID);
    json::put(o, key(nameKey), f.name);
    json::put(o, key(kindKey), SavedForward::kindText(f.kind));
    json::put(o, key(listenHostKey), f.listenHost);
    json::put(o, key(listenPortKey), f.listenPort);
    json::put(o, key(targetHostKey), f.targetHost);
    json::put(o, key(targetPortKey), f.targetPort);
    json::put(o, key(startKey), f.startAutomatically);
    if (synced) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(std::floor(f.updatedAt.unixSeconds())), Qt::UTC);
        json::put(o, key(updatedKey), at.toString(Qt::ISODate));
    } else {
        json::put(o, key(updatedKey), f.updatedAt);
    }
    return o;
}

} // namespace saved_forward

using namespace saved_forward;

SavedForward SavedForward::newFor(const QUuid &serverID)
{
    SavedForward f;
    f.serverID = serverID;
    f.kind = Kind::local;
    f.listenHost = QStringLiteral("localhost");
    f.listenPort = defaultPort;
    f.targetHost = QStringLiteral("localhost");
    f.targetPort = defaultPort;
    f.name = portLabel(Kind::local, defaultPort);
    f.updatedAt = Clock::current().now();
    return f;
}

SavedForward SavedForward::fromJson(const QJsonValue &value)
{
    return readBody(json::read<QJsonObject>(value, "forward"), false);
}

QJsonObject SavedForward::toJson() const
{
    return writeBody(*this, false);
}

SavedForward SavedForward::fromSyncBody(const QJsonObject &body, const QUuid &id)
{
    SavedForward f = readBody(body, true);
    f.id = id;
    return f;
}

QJsonObject SavedForward::syncBody() const
{
    return writeBody(*this, true);
}

QString SavedForward::kindText(Kind kind)
{
    switch (kind) {
    case Kind::local:
        return QStringLiteral("local");
    case Kind::dynamic:
        return QStringLiteral("dynamic");
    case Kind::remote:
        return QStringLiteral("remote");
    }
    return {};
}

std::optional<SavedForward::Kind> SavedForward::kindNamed(const QString &text)
{
    for (const Kind kind : {Kind::local, Kind::dynamic, Kind::remote})
        if (kindText(kind) == text)
            return kind;
    return std::nullopt;
}

ForwardSetup SavedForward::setup() const
{
    ForwardSetup s;
    s.kind = kind == Kind::local ? ForwardSetup::Kind::local
        : kind == Kind::dynamic  ? ForwardSetup::Kind::dynamic
                                 : ForwardSetup::Kind::remote;
    s.listenHost = listenHost;
    s.listenPort = clampedPort(listenPort);
    s.targetHost = kind == Kind::dynamic ? QString() : targetHost;
    s.targetPort = clampedPort(targetPort);
    return s;
}

std::optional<QUrl> SavedForward::link(const QString &host, std::optional<qint64> port) const
{
    if (kind != Kind::local)
        return std::nullopt;
    const QString shown = number(port.value_or(listenPort));
    QString text;
    if (targetPort >= 5900 && targetPort <= 5999)
        text = QStringLiteral("vnc://") + host + QLatin1Char(':') + shown;
    else
        // Any port may serve a page (the one an agent's dev server picked): a port that serves
        // none is found out when the link is opened.
        text = (targetPort == 443 || targetPort == 8443 ? QStringLiteral("https") : QStringLiteral("http"))
            + QStringLiteral("://") + host + QLatin1Char(':') + shown;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString SavedForward::linkTitle(const QUrl &link)
{
    return link.scheme() == QLatin1String("vnc") ? forwardText("Open in VNC Viewer") : forwardText("Open in Browser");
}

QString SavedForward::title(Kind kind, const QString &serverName)
{
    switch (kind) {
    case Kind::local:
        return forwardText("Open a server port on this computer");
    case Kind::dynamic:
        return forwardText("Use ") + serverName + forwardText(" as a proxy");
    case Kind::remote:
        return forwardText("Share a port from this computer with ") + serverName;
    }
    return {};
}

QString SavedForward::explanation(Kind kind, const QString &serverName)
{
    switch (kind) {
    case Kind::local:
        return forwardText("Reach something on ") + serverName
            + forwardText(", like a site you're developing, at localhost on this computer.");
    case Kind::dynamic:
        return forwardText("Route your browser or other apps through ") + serverName + QLatin1Char('.');
    case Kind::remote:
        return forwardText("Let ") + serverName + forwardText(" reach something running on this computer.");
    }
    return {};
}

QString SavedForward::portLabel(Kind kind, qint64 port)
{
    return kind == Kind::dynamic ? forwardText("Proxy") : forwardText("Port ") + number(port);
}

QString SavedForward::scope(const QString &serverName) const
{
    const bool everyInterface = listenHost == QLatin1String("0.0.0.0");
    switch (kind) {
    case Kind::local:
        return everyInterface ? forwardText("On this computer, or from other devices on its network at this computer's address.")
                              : forwardText("On this computer only.");
    case Kind::dynamic:
        return everyInterface ? forwardText("A SOCKS5 proxy, for this computer and other devices on its network.")
                              : forwardText("A SOCKS5 proxy, for this computer only.");
    case Kind::remote:
        return everyInterface ? forwardText("On ") + serverName + forwardText(", or from other machines on its network.")
                              : forwardText("For programs on ") + serverName + forwardText(" only.");
    }
    return {};
}

bool SavedForward::listensBeyondLoopback() const
{
    QString host = listenHost.trimmed().toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty() || host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return false;
    // 127.0.0.0/8 is loopback as a whole.
    const QStringList parts = host.split(QLatin1Char('.'));
    return !(parts.size() == 4 && parts.first() == QLatin1String("127"));
}

QString SavedForward::exposure(const QString &serverName) const
{
    if (!listensBeyondLoopback())
        return {};
    const QString where = listenHost == QLatin1String("0.0.0.0") ? forwardText("every network address (0.0.0.0)") : listenHost;
    if (kind == Kind::remote)
        return forwardText("It listens on ") + where + forwardText(" on ") + serverName
            + forwardText(", so machines that can reach ") + serverName
            + forwardText(" can connect to it, where the server allows it.");
    return forwardText("It listens on ") + where
        + forwardText(", so other devices that can reach this computer can connect to it.");
}

QString SavedForward::route(const QString &serverName, std::optional<qint64> port) const
{
    const QString p = number(port.value_or(listenPort));
    const QString target = targetHost + QLatin1Char(':') + number(targetPort);
    switch (kind) {
    case Kind::local:
        return forwardText("This Computer :") + p + QStringLiteral(" → ") + serverName + QStringLiteral(" → ") + target;
    case Kind::dynamic:
        return forwardText("SOCKS proxy at localhost:") + p + forwardText(" → out through ") + serverName;
    case Kind::remote: {
        const QString here = isThisMachine(targetHost) ? forwardText("this computer :") + number(targetPort)
                                                       : forwardText("this computer → ") + target;
        return serverName + QStringLiteral(" :") + p + QStringLiteral(" → ") + here;
    }
    }
    return {};
}

QString SavedForward::shortRoute(const QString &serverName, std::optional<qint64> port) const
{
    const QString p = number(port.value_or(listenPort));
    switch (kind) {
    case Kind::local:
        return forwardText("This Computer :") + p + QStringLiteral(" → ") + targetHost + QLatin1Char(':') + number(targetPort);
    case Kind::dynamic:
        return forwardText("SOCKS proxy at localhost:") + p;
    case Kind::remote:
        return route(serverName, port);
    }
    return {};
}

QString SavedForward::address(const QString &serverName, std::optional<qint64> port) const
{
    const QString local = QStringLiteral("localhost:") + number(port.value_or(listenPort));
    return kind == Kind::remote ? local + forwardText(" on ") + serverName : local;
}

const QString &SavedForward::socksHint()
{
    static const QString hint = forwardText("Firefox: Settings → Network Settings → Manual proxy, SOCKS v5, localhost, ")
        + QStringLiteral("1080") + forwardText(". Or the desktop's Settings → Network → Network Proxy → Manual, Socks Host.");
    return hint;
}

size_t qHash(const SavedForward &f, size_t seed) noexcept
{
    return qHashMulti(seed, f.id, f.serverID, f.name, int(f.kind), f.listenHost, f.listenPort, f.targetHost, f.targetPort,
                      f.startAutomatically, f.updatedAt);
}

ForwardSelection ForwardSelection::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "forward selection");
    return ForwardSelection{json::required<QUuid>(o, "serverID"), json::required<QUuid>(o, "forwardID")};
}

QJsonObject ForwardSelection::toJson() const
{
    QJsonObject o;
    json::put(o, "serverID", serverID);
    json::put(o, "forwardID", forwardID);
    return o;
}

QString ForwardEditing::identity() const
{
    if (kind == Kind::edit)
        return QStringLiteral("edit-") + uuidText(id);
    return QStringLiteral("new-") + (id.isNull() ? QString() : uuidText(id));
}
