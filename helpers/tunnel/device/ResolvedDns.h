#pragma once

// The tunnel's DNS servers and match domains, given to systemd-resolved over D-Bus for the TUN
// device's link. The settings go with the link: when the device closes, or the helper dies with
// it, resolved forgets them. Where resolved does not run, nothing is set.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

// One DNS server as resolved takes it: an address family and the address's bytes.
struct ResolvedServer {
    int family = 0;
    QByteArray address;
};
// One domain of a link: with `routingOnly` it only routes names under it to the link.
struct ResolvedDomain {
    QString domain;
    bool routingOnly = true;
};
Q_DECLARE_METATYPE(ResolvedServer)
Q_DECLARE_METATYPE(ResolvedDomain)
QDBusArgument &operator<<(QDBusArgument &out, const ResolvedServer &server);
const QDBusArgument &operator>>(const QDBusArgument &in, ResolvedServer &server);
QDBusArgument &operator<<(QDBusArgument &out, const ResolvedDomain &domain);
const QDBusArgument &operator>>(const QDBusArgument &in, ResolvedDomain &domain);

class ResolvedDns {
public:
    explicit ResolvedDns(QDBusConnection bus = QDBusConnection::systemBus());

    // Whether resolved answers on the bus.
    bool available() const;
    // Sets the link's servers (numeric texts) and match domains (an empty text: every name; the
    // link is then the default route for names too). Returns resolved's error, empty on success.
    QString apply(int linkIndex, const QStringList &servers, const QStringList &matchDomains);

private:
    QDBusConnection m_bus;
};

// What resolved is given for a plan's servers and domains; servers that are no address are left out.
QList<ResolvedServer> resolvedServers(const QStringList &servers);
QList<ResolvedDomain> resolvedDomains(const QStringList &matchDomains);
