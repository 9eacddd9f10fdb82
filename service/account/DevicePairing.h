#pragma once

// An account's devices and pairing: the device list, removing a device (the account key changes
// with it), and a new device joining through an offer another device approves.

#include "service/account/AccountSignIn.h"
#include "service/account/ItemWaits.h"
#include "service/account/RateLimiter.h"
#include "service/account/SignedRequests.h"
#include "service/base/Scheduler.h"
#include "common/Json.h"
#include "service/storage/AccountStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svc {

// The active ones of `devices`, as the device list shows them to `self`.
json::Value activeDevicesJson(const std::vector<DeviceRecord> &devices, const std::string &self);

class DevicePairing {
public:
    DevicePairing(AccountStore &store, Scheduler &scheduler, AccountSignIn &signIn, ItemWaits &waits);

    // Without a signature (the device has no account yet).
    json::Value offerPairing(const json::Value &body, const std::string &remote);
    json::Value pollPairing(const json::Value &body);

    // Signed.
    json::Value devices(const Caller &caller);
    json::Value removeDevice(const Caller &caller, const json::Value &body);
    json::Value showPairing(const Caller &caller, const json::Value &body);
    json::Value approvePairing(const Caller &caller, const json::Value &body);

    // How long a pairing offer stays open.
    static constexpr int64_t offerLifetimeMillis = 10 * 60 * 1000;

private:
    AccountStore &m_store;
    Scheduler &m_scheduler;
    AccountSignIn &m_signIn;
    ItemWaits &m_waits;
    RateLimiter m_offers;
};

} // namespace svc
