#include "app/model/DeviceKeys.h"

#include "app/model/AppModel.h"
#include "app/model/KeyringAccess.h"
#include "app/model/PushRegistrar.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/keys/DeviceKeyFile.h"
#include "core/vault/KeyringState.h"
#include "core/vault/SecretStore.h"
#include "servers/LoginCheck.h"
#include "servers/SshKeyLibrary.h"

DeviceKeys::DeviceKeys(AppModel &app) : m_app(app), m_keyring(std::make_unique<KeyringAccess>(app)) {}

DeviceKeys::~DeviceKeys() = default;

void DeviceKeys::loadAtStart()
{
    if (cachedKey)
        return;
    // The app reads the keyring once its window shows (KeyringAccess::startAfterWindow); a key
    // kept in its key file needs no keyring.
    if (KeyringState::shared().deferred() && !DeviceKeyFile::exists())
        return;
    try {
        adopt(DeviceKey::loadOrCreate(localDeviceKeyName()));
    } catch (...) {
        loadFailed(std::current_exception());
    }
}

void DeviceKeys::adopt(const DeviceKey &key)
{
    cachedKey = key;
    refusedByKeyring = false;
    m_app.sshKeys().refresh(cachedKey->publicLine, thisDeviceName(), cachedKey->created);
}

void DeviceKeys::loadFailed(const std::exception_ptr &error)
{
    // The key is tried again on first use; until then the key list keeps what it had.
    refusedByKeyring = DeviceLock::refused(error);
    qCWarning(lcKeys, "this device's key couldn't be loaded or made: %s", qUtf8Printable(errorText(error)));
}

void DeviceKeys::createInFile()
{
    cachedKey = DeviceKeyFile::createDeviceKey(localDeviceKeyName());
    refusedByKeyring = false;
    m_app.sshKeys().refresh(cachedKey->publicLine, thisDeviceName(), cachedKey->created);
}

const DeviceKey &DeviceKeys::deviceKey()
{
    if (!cachedKey) {
        DeviceKey key;
        try {
            key = DeviceKey::loadOrCreate(localDeviceKeyName());
        } catch (...) {
            refusedByKeyring = DeviceLock::refused(std::current_exception());
            throw;
        }
        // Had on first use (the keyring answered only now): the key list learns of it as at start.
        adopt(key);
    }
    return *cachedKey;
}

ApprovalKey DeviceKeys::approvalKey()
{
    if (!cachedApprovalKey)
        cachedApprovalKey = ApprovalKey::loadOrCreate();
    return *cachedApprovalKey;
}

std::optional<DevicePush> DeviceKeys::devicePush()
{
    const auto &target = m_app.push().target();
    if (!target)
        return std::nullopt;
    if (!cachedPushPublicKey) {
        try {
            const DevicePushKey key = DevicePushKey::loadOrCreate();
            cachedPushPublicKey = QString::fromLatin1(key.publicKeyX963().toBase64());
        } catch (const std::exception &error) {
            // The device registers without a push target until the key can be made.
            qCWarning(lcPush, "this device's push key couldn't be loaded or made: %s", qUtf8Printable(errorText(error)));
            return std::nullopt;
        }
    }
    return DevicePush{target->gatewayAddress(), target->targetID, target->secret, *cachedPushPublicKey};
}
