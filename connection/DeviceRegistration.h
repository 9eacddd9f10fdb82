#pragma once

// This device's registration with a server's daemon: its approval key and push target, and the
// name push messages give the server.

#include "core/keys/HardwareSigner.h"
#include "connection/wire/RequestParams.h"

#include <QCoro/QCoroTask>

#include <optional>

class ServerConnection;

// Registers this device (its approval key and push target) on every greeting and again when the
// push target changed. Owned by its connection; main thread only.
class DeviceRegistration {
public:
    explicit DeviceRegistration(ServerConnection &connection);
    DeviceRegistration(const DeviceRegistration &) = delete;
    DeviceRegistration &operator=(const DeviceRegistration &) = delete;

    // Registers this device ("devices.register"); without an approval key nothing is sent. A
    // refused registration leaves no approval key.
    QCoro::Task<void> registerDevice();
    // Registers again without a push target ("devices.reregister"), within 5 seconds; a failure
    // changes nothing.
    QCoro::Task<void> reregisterDevice();
    // Registers again when the device's push target differs from the one registered.
    QCoro::Task<void> registerPushIfChanged();
    // Names the server in incoming push messages by the host name of its hello.
    void rememberPushName();

    // The approval key the daemon accepted; none until then, and none after a refused
    // registration (approvalKey, approvalKeyChanged). Keys compare by device id and public key.
    const std::optional<ApprovalKey> &approvalKey() const { return m_approvalKey; }
    void setApprovalKey(std::optional<ApprovalKey> value);
    // The push target of the last registration.
    std::optional<DevicePush> registeredPush;

private:
    ServerConnection &m_connection;
    std::optional<ApprovalKey> m_approvalKey;
};
