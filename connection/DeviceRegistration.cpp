/*
 * Sends the daemon this device's id, name, public key and push target, and remembers the outcome
 * as an accepted key and a last registered target. A full registration sets both, registering
 * without a target clears just the target, and the push check registers again only when the
 * device's current target differs from the remembered one. Failed requests are logged and not
 * thrown, so the outcome shows in these two values.
 */
#include "connection/DeviceRegistration.h"

#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "connection/ConnectionApp.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"

#include <QPointer>

namespace {
// The device's approval key; none when it cannot be loaded or made.
std::optional<ApprovalKey> loadApprovalKey(ConnectionApp *app)
{
    try {
        return app->approvalKey();
    } catch (...) {
        // Without a key the device is not registered, and chats ask for no approvals here.
        qCWarning(lcConnections, "this device's approval key couldn't be loaded: %s",
                  qUtf8Printable(errorText(std::current_exception())));
        return std::nullopt;
    }
}
} // namespace

DeviceRegistration::DeviceRegistration(ServerConnection &connection) : m_connection(connection) {}

QCoro::Task<void> DeviceRegistration::registerDevice()
{
    QPointer<ServerConnection> self(&m_connection);
    ConnectionApp *app = m_connection.app;
    if (!app)
        co_return;
    const std::optional<ApprovalKey> key = loadApprovalKey(app);
    if (!key)
        co_return;
    // Read once, before the request. If the target changes during the wait,
    // registerPushIfChanged() still sees a difference from the one remembered here.
    const std::optional<DevicePush> push = app->devicePush(m_connection.serverID);
    // The copy sent carries the server's id. The unaltered `push` is the one remembered, because
    // registerPushIfChanged() compares it with what devicePush() returns.
    std::optional<DevicePush> named = push;
    if (named)
        named->server = uuidText(m_connection.serverID);
    DaemonMethods::DevicesRegister::Params params{key->deviceID, app->thisDeviceName(), key->publicKey, named};
    // Carries the result out of the try block, so success and failure both pass the test of `self`
    // before a member is written.
    bool ok = false;
    try {
        co_await m_connection.request<NoResult>(QString::fromLatin1(DaemonMethods::DevicesRegister::name), params);
        ok = true;
    } catch (...) {
        qCInfo(lcConnections, "registering this device failed: %s", qUtf8Printable(errorText(std::current_exception())));
    }
    if (!self)
        co_return;
    if (ok) {
        setApprovalKey(key);
        registeredPush = push;
    } else {
        // `registeredPush` keeps its earlier value here.
        setApprovalKey(std::nullopt);
    }
}

void DeviceRegistration::setApprovalKey(std::optional<ApprovalKey> value)
{
    // Two missing keys are the same; a missing and a present one differ.
    const auto same = [](const std::optional<ApprovalKey> &a, const std::optional<ApprovalKey> &b) {
        if (!a || !b)
            return !a && !b;
        return a->deviceID == b->deviceID && a->publicKey == b->publicKey;
    };
    const bool changed = !same(m_approvalKey, value);
    // Stored even when it counts as the same, and before the signal, so slots read the new key.
    m_approvalKey = std::move(value);
    if (changed)
        Q_EMIT m_connection.approvalKeyChanged();
}

QCoro::Task<void> DeviceRegistration::reregisterDevice()
{
    QPointer<ServerConnection> self(&m_connection);
    ConnectionApp *app = m_connection.app;
    if (!m_connection.daemon() || !app)
        co_return;
    const std::optional<ApprovalKey> key = loadApprovalKey(app);
    if (!key)
        co_return;
    const DeviceWithoutPush params{key->deviceID, app->thisDeviceName(), key->publicKey};
    try {
        co_await withDeadline(
            seconds(5), m_connection.request<NoResult>(QString::fromLatin1(DaemonMethods::DevicesReregister::name), params));
        // With the target forgotten, registerPushIfChanged() registers again once the device has
        // one; while it has none, empty equals empty and nothing is sent. The approval key stays.
        if (self)
            registeredPush.reset();
    } catch (...) {
        qCInfo(lcConnections, "registering this device again failed: %s", qUtf8Printable(errorText(std::current_exception())));
    }
}

QCoro::Task<void> DeviceRegistration::registerPushIfChanged()
{
    ConnectionApp *app = m_connection.app;
    if (!m_connection.daemon() || !app)
        co_return;
    const auto current = app->devicePush(m_connection.serverID);
    if (current == registeredPush)
        co_return;
    co_await registerDevice();
}

void DeviceRegistration::rememberPushName()
{
    const auto &hello = m_connection.hello();
    ConnectionApp *app = m_connection.app;
    if (!hello || !app)
        return;
    // Nothing is recorded until both the hello and the server's record are there.
    if (const auto record = m_connection.server())
        app->rememberPushName(hello->host.hostname, m_connection.serverID, record->name);
}
