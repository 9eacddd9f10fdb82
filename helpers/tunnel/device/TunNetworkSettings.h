#pragma once

// The tunnel's network settings given to its TUN device through netlink, and its DNS servers and
// match domains to systemd-resolved where it runs.

#include "helpers/tunnel/device/TunDevice.h"
#include "helpers/tunnel/words/TunnelEngine.h"

class ResolvedDns;

class TunNetworkSettings : public NetworkSettings {
public:
    explicit TunNetworkSettings(TunDevice &device, ResolvedDns *dns = nullptr) : m_device(device), m_dns(dns) {}
    // A DNS setting resolved refuses is logged: the addresses and routes stay.
    QCoro::Task<void> apply(const TunnelNetworkPlan &plan, const QString &remoteAddress) override;

private:
    TunDevice &m_device;
    ResolvedDns *m_dns;
};

// What the device is set up with for a plan; throws UserError on a mask that is no mask.
LinkSetup linkSetup(const TunnelNetworkPlan &plan);
