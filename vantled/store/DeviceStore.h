#pragma once

// The devices that registered with the daemon (config/devices.json): each device's name, its
// P-256 approval key (the key its signed approval answers are checked with) and its push target.

#include "vantled/store/JsonFile.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class DeviceStore {
public:
    explicit DeviceStore(const std::string &configFolder);

    // Adds or replaces the device; `push` is kept as given (null drops a former one).
    void registerDevice(const std::string &deviceId, const std::string &name, const std::string &publicKey,
                        const json::Value &push, int64_t at);
    // The device's approval key (the Base64 of its X9.63 point); none for an unknown device.
    std::optional<std::string> publicKey(const std::string &deviceId) const;
    size_t count() const { return m_file.value().size(); }
    // The devices with a push target: their id and the target as registered ({gateway,
    // target_id, secret, public_key}, each a text).
    std::vector<std::pair<std::string, json::Value>> pushTargets() const;
    // Every device: {device_id, name, public_key}, without push secrets.
    json::Value listing() const;

private:
    JsonFile m_file;
};
