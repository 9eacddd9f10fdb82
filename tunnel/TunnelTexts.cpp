/*
 * Words the tunnel's phase, figures and networks for the views, using the default locale for sizes
 * and lists. phaseText() and byteCount() are the building blocks: rowStatus() uses both, and
 * trafficText() formats its two sums with the latter. Counts from a report are raised to at least
 * zero before they are shown. No state is kept, so a text has to be asked for again when the
 * phase, report or language changes.
 */
#include "tunnel/TunnelTexts.h"

#include <QCoreApplication>
#include <QLocale>

#include <limits>

namespace TunnelTexts {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("TunnelTexts", text);
}
const QString device = QStringLiteral("this computer");
} // namespace

QString phaseText(TunnelController::Phase phase)
{
    // Without a default label, a compiler can warn here when a phase is added.
    switch (phase) {
    case TunnelController::Phase::connecting:
        return tr("Connecting…");
    case TunnelController::Phase::on:
        return tr("On");
    case TunnelController::Phase::reconnecting:
        return tr("Reconnecting…");
    case TunnelController::Phase::disconnecting:
        return tr("Turning off…");
    case TunnelController::Phase::off:
        break;
    }
    return tr("Off");
}

QString byteCount(quint64 bytes)
{
    // The formatter takes a signed count. Without this cap, a value above 9223372036854775807
    // would turn negative in the cast.
    const quint64 largest = quint64(std::numeric_limits<qint64>::max());
    return QLocale().formattedDataSize(qint64(std::min(bytes, largest)), 1, QLocale::DataSizeSIFormat);
}

std::optional<Status> rowStatus(const std::optional<QString> &problem, TunnelController::Phase phase,
                                const std::optional<TunnelReport> &report)
{
    using Phase = TunnelController::Phase;
    // A problem goes before the phase, so it shows even with the VPN off.
    if (problem)
        return Status{*problem, true};
    switch (phase) {
    case Phase::off:
        return std::nullopt;
    case Phase::connecting:
    case Phase::reconnecting:
    case Phase::disconnecting:
        return Status{phaseText(phase), false};
    case Phase::on:
        break;
    }
    if (report && report->routed) {
        // Each count is raised to zero before the cast, since -1 would become a huge unsigned
        // number. Two signed maxima still fit in the unsigned sum. For example, 1200 out and 300
        // in with one open connection read "Connected · 1.5 kB · 1 connection" in English.
        const quint64 total = quint64(std::max<qint64>(report->bytesOut, 0)) + quint64(std::max<qint64>(report->bytesIn, 0));
        const QString connections = report->openConnections == 1 ? tr("1 connection")
                                                                 : tr("%1 connections").arg(std::max(report->openConnections, 0));
        return Status{tr("Connected · %1 · %2").arg(byteCount(total), connections), false};
    }
    if (report && report->lastError)
        return Status{*report->lastError, true};
    // The phase is on but no report says traffic is routed, and there is no error to show, so the
    // row still reads "Connecting…".
    return Status{phaseText(Phase::connecting), false};
}

QString badgeTooltip(TunnelPlan::Mode mode, const QString &serverName)
{
    // Both names go into one arg() call, which fills the places in a single pass; a server name
    // that itself contains "%1" stays as it is.
    if (mode == TunnelPlan::Mode::network)
        return tr("VPN on, Network: %1's traffic to %2's own networks goes through it").arg(device, serverName);
    return tr("VPN on, All: %1's traffic goes through %2").arg(device, serverName);
}

QString badgeAccessible(TunnelPlan::Mode mode)
{
    return mode == TunnelPlan::Mode::network ? tr("VPN on, Network") : tr("VPN on, All");
}

QString trafficText(const TunnelReport &report)
{
    return tr("%1 sent, %2 received")
        .arg(byteCount(quint64(std::max<qint64>(report.bytesOut, 0))), byteCount(quint64(std::max<qint64>(report.bytesIn, 0))));
}

QString connectionsText(const TunnelReport &report)
{
    return tr("%1 open, %2 in all").arg(std::max(report.openConnections, 0)).arg(std::max<qint64>(report.totalConnections, 0));
}

QString skippedText(const QStringList &networks)
{
    return tr("%1 stays on this device's own network, which it's on too.").arg(QLocale().createSeparatedList(networks));
}

QString refusedText(const QStringList &networks)
{
    return tr("%1 isn't sent through the VPN: Network carries only private networks.")
        .arg(QLocale().createSeparatedList(networks));
}

QString privacyTitle(bool forward)
{
    return forward ? tr("Your Server's Ports, Here") : tr("Your Traffic, Your Server");
}

QStringList privacyParagraphs(const QString &serverName, const QString &forwardsHost)
{
    // Just the first paragraph depends on `forwardsHost`; the other two are the same for both
    // uses. The title is chosen by a separate flag, so a caller passes true there when it gives a
    // host here.
    QStringList out;
    if (forwardsHost.isEmpty())
        out << tr("The tunnel sends this computer's traffic to %1 over SSH, and %1 sends it on. It's your server: you chose "
                  "it, and you can turn the tunnel off at any time.")
                   .arg(serverName);
    else
        out << tr("Vantle opens %1's forwards at %2 with a VPN on this computer. It carries only connections to %2, to %1 "
                  "over SSH. Your other traffic doesn't go through it.")
                   .arg(serverName, forwardsHost);
    out << tr("Vantle collects nothing from it. No record of the sites you visit or of your traffic is kept, and none of it "
              "goes to Vantle or anyone else.");
    out << tr("%1 itself, and the networks it uses, can see where your connections go, as with anything a server sends.")
               .arg(serverName);
    return out;
}

} // namespace TunnelTexts
