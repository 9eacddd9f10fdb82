#pragma once

// The tunnel's network settings given to its TUN device through netlink.

#include "core/tunnel/TunDevice.h"
#include "extensions/tunnel/TunnelEngine.h"

class TunNetworkSettings : public NetworkSettings {
public:
    explicit TunNetworkSettings(TunDevice &device) : m_device(device) {}
    QCoro::Task<void> apply(const TunnelNetworkPlan &plan, const QString &remoteAddress) override;

private:
    TunDevice &m_device;
};

// What the device is set up with for a plan; throws UserError on a mask that is no mask.
LinkSetup linkSetup(const TunnelNetworkPlan &plan);
