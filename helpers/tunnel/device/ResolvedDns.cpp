#include "helpers/tunnel/device/ResolvedDns.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QHostAddress>

#include <sys/socket.h>

namespace {
const QString kService = QStringLiteral("org.freedesktop.resolve1");
const QString kPath = QStringLiteral("/org/freedesktop/resolve1");
const QString kManager = QStringLiteral("org.freedesktop.resolve1.Manager");
constexpr int kTimeoutMs = 5000;

void registerTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<ResolvedServer>();
        qDBusRegisterMetaType<QList<ResolvedServer>>();
        qDBusRegisterMetaType<ResolvedDomain>();
        qDBusRegisterMetaType<QList<ResolvedDomain>>();
        return true;
    }();
    (void)once;
}
} // namespace

QDBusArgument &operator<<(QDBusArgument &out, const ResolvedServer &server)
{
    out.beginStructure();
    out << server.family << server.address;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, ResolvedServer &server)
{
    in.beginStructure();
    in >> server.family >> server.address;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const ResolvedDomain &domain)
{
    out.beginStructure();
    out << domain.domain << domain.routingOnly;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, ResolvedDomain &domain)
{
    in.beginStructure();
    in >> domain.domain >> domain.routingOnly;
    in.endStructure();
    return in;
}

QList<ResolvedServer> resolvedServers(const QStringList &servers)
{
    QList<ResolvedServer> out;
    for (const QString &text : servers) {
        const QHostAddress address(text);
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            const quint32 v4 = address.toIPv4Address();
            const char bytes[4] = {char(v4 >> 24), char(v4 >> 16), char(v4 >> 8), char(v4)};
            out.append(ResolvedServer{AF_INET, QByteArray(bytes, 4)});
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            const Q_IPV6ADDR v6 = address.toIPv6Address();
            out.append(ResolvedServer{AF_INET6, QByteArray(reinterpret_cast<const char *>(v6.c), 16)});
        }
    }
    return out;
}

QList<ResolvedDomain> resolvedDomains(const QStringList &matchDomains)
{
    QList<ResolvedDomain> out;
    for (const QString &domain : matchDomains)
        out.append(ResolvedDomain{domain.isEmpty() ? QStringLiteral(".") : domain, true});
    return out;
}

ResolvedDns::ResolvedDns(QDBusConnection bus) : m_bus(std::move(bus))
{
    registerTypes();
}

bool ResolvedDns::available() const
{
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(kService).value();
}

QString ResolvedDns::apply(int linkIndex, const QStringList &servers, const QStringList &matchDomains)
{
    const auto call = [&](const QString &method, const QVariantList &arguments) -> QString {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kManager, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, kTimeoutMs);
        return reply.type() == QDBusMessage::ErrorMessage
            ? reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()
            : QString();
    };
    const bool everything = matchDomains.contains(QString());
    for (const auto &[method, arguments] : std::initializer_list<std::pair<QString, QVariantList>>{
             {QStringLiteral("SetLinkDNS"), {linkIndex, QVariant::fromValue(resolvedServers(servers))}},
             {QStringLiteral("SetLinkDomains"), {linkIndex, QVariant::fromValue(resolvedDomains(matchDomains))}},
             {QStringLiteral("SetLinkDefaultRoute"), {linkIndex, everything}}}) {
        if (const QString error = call(method, arguments); !error.isEmpty())
            return error;
    }
    return {};
}
