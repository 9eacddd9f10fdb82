/*
 * Samples the machine's network path, waits for it to hold still and calls onChange when the
 * settled path is a usable new one. start ties the system's change signals to sample, which builds
 * a Signature and gives it to pathChanged. That cancels any wait in progress and begins another; a
 * wait that runs out hands its signature to settle, which compares it with m_current and then
 * stores it there.
 */
#include "core/platform/NetworkWatcher.h"

#include "core/Errors.h"
#include "core/Log.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>
#include <QtEndian>

namespace {
QString interfaceType(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Ethernet:
        return QStringLiteral("wired");
    case QNetworkInterface::Wifi:
        return QStringLiteral("wifi");
    case QNetworkInterface::Loopback:
        return QStringLiteral("loopback");
    case QNetworkInterface::Virtual:
        return QStringLiteral("virtual");
    case QNetworkInterface::Ppp:
        return QStringLiteral("ppp");
    default:
        return QStringLiteral("other");
    }
}

// The gateways of the default routes in a /proc/net route table; `v6` reads ipv6_route.
QStringList defaultGateways(const QString &path, bool v6)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList gateways;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (!v6) {
            // Iface Destination Gateway Flags ...: a default route has destination 0.
            if (fields.size() < 3 || fields[1] != "00000000")
                continue;
            bool ok = false;
            // The address's bytes in network order, printed as a number of this machine.
            const quint32 raw = fields[2].toUInt(&ok, 16);
            if (ok && raw != 0)
                gateways << QString::fromLatin1(fields[0]) + QLatin1Char(' ') + QHostAddress(qFromBigEndian(raw)).toString();
        } else {
            // dest dest_len src src_len next_hop metric refcnt use flags iface
            if (fields.size() < 10 || fields[0] != QByteArray(32, '0') || fields[1] != "00")
                continue;
            // An all-zero next hop is a default route straight onto the link, with no gateway to
            // name.
            if (fields[4] == QByteArray(32, '0'))
                continue;
            // The address stays as 32 hex digits, since the entry is only compared with other
            // entries.
            gateways << QString::fromLatin1(fields[9] + ' ' + fields[4]);
        }
    }
    return gateways;
}

bool hasNameserver()
{
    QFile file(QStringLiteral("/etc/resolv.conf"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.trimmed().startsWith("nameserver"))
            return true;
    return false;
}
} // namespace

NetworkWatcher::NetworkWatcher(QObject *parent) : QObject(parent) {}

NetworkWatcher::~NetworkWatcher()
{
    if (m_settling)
        m_settling->cancel();
}

NetworkWatcher::Signature NetworkWatcher::currentSignature()
{
    Signature signature;
    bool ipv4 = false;
    bool ipv6 = false;
    bool anyUp = false;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        // Both flags are needed: an interface can be switched up without running, for example with
        // its cable unplugged.
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        bool addressed = false;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // A machine can give itself a link-local address without any network, so an interface
            // with nothing else does not count as up.
            if (ip.isLoopback() || ip.isLinkLocal())
                continue;
            addressed = true;
            if (ip.protocol() == QAbstractSocket::IPv4Protocol)
                ipv4 = true;
            else if (ip.protocol() == QAbstractSocket::IPv6Protocol && ip.isGlobal())
                ipv6 = true;
        }
        if (!addressed)
            continue;
        anyUp = true;
        signature.route << interface.name() + QLatin1Char(' ') + interfaceType(interface.type());
    }
    // Routes are compared as ordered lists, so the order of these appends has to stay the same
    // from sample to sample.
    signature.route << defaultGateways(QStringLiteral("/proc/net/route"), false)
                    << defaultGateways(QStringLiteral("/proc/net/ipv6_route"), true);
    // An absent feature leaves an empty string, so these three always fill the last three places.
    signature.route << (ipv4 ? QStringLiteral("IPv4") : QString()) << (ipv6 ? QStringLiteral("IPv6") : QString())
                    << (hasNameserver() ? QStringLiteral("DNS") : QString());
    // There is no instance until a backend is loaded, so before start, or without a backend, an
    // addressed interface alone decides `satisfied`. With a known reachability, Local and
    // Disconnected both count as offline.
    const QNetworkInformation *info = QNetworkInformation::instance();
    const auto reachability = info ? info->reachability() : QNetworkInformation::Reachability::Unknown;
    if (reachability == QNetworkInformation::Reachability::Unknown)
        signature.satisfied = anyUp;
    else
        signature.satisfied = reachability == QNetworkInformation::Reachability::Online
            || reachability == QNetworkInformation::Reachability::Site;
    return signature;
}

void NetworkWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance()) {
        QNetworkInformation *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkWatcher::sample);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkWatcher::sample);
    } else {
        // Without a backend no change is reported; connections still notice a dead link themselves.
        qCInfo(lcConnections, "no network information backend: network changes are not watched");
    }
    // Without this first sample there would be no baseline, and the first real change would be
    // taken as one.
    sample();
}

// Whatever a signal carries is ignored; each one just triggers a fresh reading of the whole path.
void NetworkWatcher::sample()
{
    pathChanged(currentSignature());
}

void NetworkWatcher::pathChanged(const Signature &signature)
{
    if (m_settling)
        m_settling->cancel();
    // The task may resume after this object is gone, so it captures a guarded pointer and copies,
    // not `this`. The wait is copied too: changing settleTime affects the next path, not a wait
    // already running.
    QPointer<NetworkWatcher> self(this);
    const Duration wait = settleTime;
    m_settling = startTask("settling a network change", [self, signature, wait](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(wait, handle);
        } catch (const TaskCancelled &) {
            // A newer path took this one's place (or the clock went): it is not judged.
            co_return;
        }
        // Resuming does not prove that the watcher still exists, and `self` is dereferenced next.
        if (handle.isCancelled() || !self)
            co_return;
        self->settle(signature);
    });
}

void NetworkWatcher::settle(const Signature &signature)
{
    // The first settled path only becomes the baseline and does not call onChange. A machine that
    // starts offline is therefore reported once it comes online.
    if (!m_current) {
        m_current = signature;
        return;
    }
    // Wifi to offline gives no report; offline back to the same wifi does, because `satisfied`
    // flipped to true. If both paths are online the route decides, and if both are offline nothing
    // is reported.
    bool report = false;
    if (signature.satisfied != m_current->satisfied)
        report = signature.satisfied;
    else
        report = signature.satisfied && signature.route != m_current->route;
    if (report && onChange)
        onChange();
    // Stored after the callback, so current() still gives the previous path while onChange runs,
    // and stored even when nothing was reported.
    m_current = signature;
}
