#pragma once

// What the VPN views say: the phase, a server row's status line, the VPN tag's tooltip, the
// server page's traffic lines and the privacy sheet's wording.

#include "core/tunnel/TunnelMessage.h"
#include "tunnel/TunnelController.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace TunnelTexts {

// "Off", "Connecting…", "On", "Reconnecting…", "Turning off…".
QString phaseText(TunnelController::Phase phase);
// A byte count as a file size ("1.5 kB"); counts past the largest signed one are shown as that.
QString byteCount(quint64 bytes);

struct Status {
    QString text;
    bool problem = false;
    bool operator==(const Status &) const = default;
};
// A server row's status line; none with the VPN off.
std::optional<Status> rowStatus(const std::optional<QString> &problem, TunnelController::Phase phase,
                                const std::optional<TunnelReport> &report);

// The VPN tag's tooltip and spoken label for the route's mode.
QString badgeTooltip(TunnelPlan::Mode mode, const QString &serverName);
QString badgeAccessible(TunnelPlan::Mode mode);

// "Traffic": "<out> sent, <in> received"; "Connections": "<open> open, <all> in all".
QString trafficText(const TunnelReport &report);
QString connectionsText(const TunnelReport &report);
// "<networks> stays on this device's own network, which it's on too."
QString skippedText(const QStringList &networks);
// "<networks> isn't sent through the VPN: Network carries only private networks."
QString refusedText(const QStringList &networks);

// The privacy sheet: its title and three paragraphs; `forwardsHost` empty for the route.
QString privacyTitle(bool forward);
QStringList privacyParagraphs(const QString &serverName, const QString &forwardsHost);

} // namespace TunnelTexts
