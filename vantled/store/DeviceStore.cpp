/*
 * Keeps one JSON object keyed by device id, with each device's name, public key, registration time
 * and optional push target. Registering changes the held object and then saves the file, while the
 * reading methods work on the held object alone.
 */
#include "vantled/store/DeviceStore.h"

DeviceStore::DeviceStore(const std::string &configFolder) : m_file(configFolder + "/devices.json", 0600) {}

void DeviceStore::registerDevice(const std::string &deviceId, const std::string &name, const std::string &publicKey,
                                 const json::Value &push, int64_t at)
{
    json::Value device = json::Value::object();
    device.set("name", name);
    device.set("public_key", publicKey);
    // The record is built anew and replaces the old one whole, so leaving "push" out here is what
    // drops a former target.
    if (push.isObject())
        device.set("push", push);
    device.set("registered_at", at);
    m_file.value().set(deviceId, std::move(device));
    m_file.save();
}

std::optional<std::string> DeviceStore::publicKey(const std::string &deviceId) const
{
    const json::Value *device = m_file.value().find(deviceId);
    if (!device || !(*device)["public_key"].isString())
        return std::nullopt;
    return (*device)["public_key"].asString();
}

json::Value DeviceStore::listing() const
{
    json::Value out = json::Value::array();
    for (const auto &[id, device] : m_file.value().asObject()) {
        json::Value entry = json::Value::object();
        entry.set("device_id", id);
        // Fields are copied one by one, which keeps the push target and its secret out of the
        // listing.
        entry.set("name", device["name"]);
        entry.set("public_key", device["public_key"]);
        out.push(std::move(entry));
    }
    return out;
}

std::vector<std::pair<std::string, json::Value>> DeviceStore::pushTargets() const
{
    std::vector<std::pair<std::string, json::Value>> out;
    for (const auto &[id, device] : m_file.value().asObject()) {
        const json::Value &push = device["push"];
        // All four fields must be non-empty texts. The && stops at the first failure, so a missing
        // push is not searched for fields, and a device with an empty secret is left out.
        bool complete = push.isObject();
        for (const char *field : {"gateway", "target_id", "secret", "public_key"})
            complete = complete && push[field].isString() && !push[field].asString().empty();
        if (complete)
            out.emplace_back(id, push);
    }
    return out;
}
