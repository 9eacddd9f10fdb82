#pragma once

// This device's keys as the app model keeps them: its SSH key (loaded or made once, then cached),
// its approval key (the same), and the public half of its push key (Base64 of the X9.63 form) for
// the push part of the device registration; and what the app does about a keyring that won't
// give them (KeyringAccess).

#include "core/keys/HardwareSigner.h"
#include "connection/wire/RequestParams.h"

#include <QString>

#include <memory>
#include <optional>

class AppModel;
class KeyringAccess;

class DeviceKeys {
public:
    explicit DeviceKeys(AppModel &app);
    ~DeviceKeys();

    KeyringAccess &keyring() const { return *m_keyring; }

    // At start: loads or makes the device key when none is cached and records it in the key list;
    // a failure is dropped (the key stays uncached and the list is not refreshed), and whether the
    // keyring refused is kept in `refusedByKeyring`.
    void loadAtStart();
    // Makes a new device key in its key file (the person's choice without a keyring), caches it and
    // records it in the key list. Throws when the file can't be written.
    void createInFile();
    // Takes the device key loaded (or made) elsewhere, or notes why that failed: as loadAtStart
    // does with what it loads.
    void adopt(const DeviceKey &key);
    void loadFailed(const std::exception_ptr &error);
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
    // The last try to load or make the device key failed because the keyring is locked or absent.
    bool refusedByKeyring = false;

private:
    AppModel &m_app;
    std::unique_ptr<KeyringAccess> m_keyring;
};
