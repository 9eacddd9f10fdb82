// "devices.register": a device's name, its approval key and its push target.

#include "common/Base64.h"
#include "vantled/base/Clock.h"
#include "vantled/chats/ApprovalSignature.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/DeviceStore.h"
#include "vantled/transport/EventLoop.h"

// Registers one handler that checks a device's id and approval key, hands them to the device store
// with the push target and the current wall time, and then ties the calling client to that device.
void registerDeviceMethods(MethodTable &table, Services &s)
{
    table.add("devices.register", [&s](const Call &call) {
        const std::string deviceId = call.text("device_id");
        const std::string name = call.text("name");
        const std::string publicKey = call.text("public_key");
        const json::Value &push = call.objectMember("push", true);
        if (deviceId.empty() || deviceId.size() > 200)
            Call::wrong("device_id");
        // The key that will check this device's signed approval answers must be one.
        const auto key = base64Decode(publicKey);
        // Text that is not Base64 and bytes that are not a key get the same refusal. The store is
        // later given the Base64 text, not these decoded bytes.
        if (!key || !approval_signature::isP256PublicKey(*key))
            throw RpcFailure(rpc::invalidParams, "The public key is not a P-256 key.");
        s.devices.registerDevice(deviceId, name, publicKey, push, s.loop.clock().wallMillis());
        // Comes after the store call, so a refused request leaves the client's deviceId as it was.
        if (auto client = call.client())
            client->deviceId = deviceId;
        call.reply(json::Value::object());
    });
}
