#include "app/model/DeviceKeys.h"

#include "app/model/AppModel.h"
#include "app/model/PushRegistrar.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "servers/LoginCheck.h"
#include "servers/SshKeyLibrary.h"

DeviceKeys::DeviceKeys(AppModel &app) : m_app(app) {}

void DeviceKeys::loadAtStart()
{
    if (cachedKey)
        return;
    try {
        cachedKey = DeviceKey::loadOrCreate(localDeviceKeyName());
    } catch (const std::exception &error) {
        // The key is tried again on first use; until then the key list keeps what it had.
        qCWarning(lcKeys, "this device's key couldn't be loaded or made: %s", qUtf8Printable(errorText(error)));
        return;
    }
    m_app.sshKeys().refresh(cachedKey->publicLine, thisDeviceName(), cachedKey->created);
}

const DeviceKey &DeviceKeys::deviceKey()
{
    if (!cachedKey)
        cachedKey = DeviceKey::loadOrCreate(localDeviceKeyName());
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
    return DevicePush{target->gateway.toString(QUrl::FullyEncoded), target->targetID, target->secret, *cachedPushPublicKey};
}
