#pragma once

// The VPN choice shown for one server: off, all of this computer's traffic, or only the server's
// own networks, and how it maps onto the route's mode.

#include "core/tunnel/TunnelWork.h"

#include <QList>
#include <QString>

#include <optional>

enum class VPNChoice { off, everything, network };

inline QList<VPNChoice> allVPNChoices()
{
    return {VPNChoice::off, VPNChoice::everything, VPNChoice::network};
}

inline std::optional<TunnelPlan::Mode> modeOf(VPNChoice choice)
{
    switch (choice) {
    case VPNChoice::everything:
        return TunnelPlan::Mode::everything;
    case VPNChoice::network:
        return TunnelPlan::Mode::network;
    case VPNChoice::off:
        break;
    }
    return std::nullopt;
}

inline VPNChoice choiceOf(std::optional<TunnelPlan::Mode> mode)
{
    if (!mode)
        return VPNChoice::off;
    return *mode == TunnelPlan::Mode::network ? VPNChoice::network : VPNChoice::everything;
}

// "Off", "All", "Network": shown as they are.
inline QString choiceLabel(VPNChoice choice)
{
    switch (choice) {
    case VPNChoice::everything:
        return QStringLiteral("All");
    case VPNChoice::network:
        return QStringLiteral("Network");
    case VPNChoice::off:
        break;
    }
    return QStringLiteral("Off");
}
