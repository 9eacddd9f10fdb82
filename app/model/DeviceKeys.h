#pragma once

// This device's keys as the app model keeps them: its SSH key (loaded or made once, then cached),
// its approval key (the same), and the public half of its push key (Base64 of the X9.63 form) for
// the push part of the device registration.

#include "core/keys/HardwareSigner.h"
#include "daemon/wire/RequestParams.h"

#include <QString>

#include <optional>

class AppModel;

class DeviceKeys {
public:
    explicit DeviceKeys(AppModel &app);

    // At start: loads or makes the device key when none is cached and records it in the key list;
    // a failure is dropped (the key stays uncached and the list is not refreshed).
    void loadAtStart();
    // The cached device key, loaded or made first. Throws when it can be neither.
    const DeviceKey &deviceKey();
    // The cached approval key, loaded or made first. Throws when it can be neither (nothing is
    // then cached).
    ApprovalKey approvalKey();
    // The push part of "devices.register": none without a push target, or when the push key can
    // be neither loaded nor made.
    std::optional<DevicePush> devicePush();

    std::optional<DeviceKey> cachedKey;
    std::optional<ApprovalKey> cachedApprovalKey;
    std::optional<QString> cachedPushPublicKey;

private:
    AppModel &m_app;
};
