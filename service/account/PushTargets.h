#pragma once

// Where a device is woken by a push: its gateway, target, secret and push key.

#include "service/account/SignedRequests.h"
#include "common/Json.h"
#include "service/storage/AccountStore.h"

namespace svc {

class PushTargets {
public:
    explicit PushTargets(AccountStore &store);

    json::Value setPushTarget(const Caller &caller, const json::Value &body);
    // Clears the device's push target (it signed out or was removed).
    static void forget(DeviceRecord &device);

private:
    AccountStore &m_store;
};

} // namespace svc
