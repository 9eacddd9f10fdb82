// "devices.register": a device's name, its approval key and its push target.

#include "common/Base64.h"
#include "base/Clock.h"
#include "chats/ApprovalSignature.h"
#include "methods/Services.h"
#include "protocol/Call.h"
#include "protocol/Client.h"
#include "protocol/MethodTable.h"
#include "protocol/RpcError.h"
#include "store/DeviceStore.h"
#include "transport/EventLoop.h"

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
        if (!key || !approval_signature::isP256PublicKey(*key))
            throw RpcFailure(rpc::invalidParams, "The public key is not a P-256 key.");
        s.devices.registerDevice(deviceId, name, publicKey, push, s.loop.clock().wallMillis());
        if (auto client = call.client())
            client->deviceId = deviceId;
        call.reply(json::Value::object());
    });
}
