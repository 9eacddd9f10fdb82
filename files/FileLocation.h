#pragma once

// Where a files pane lists: this device, or one saved server.

#include <QJsonObject>
#include <QUuid>

#include <optional>

struct FileLocation {
    // None for this device.
    std::optional<QUuid> serverID;

    static FileLocation thisDevice() { return {}; }
    static FileLocation server(const QUuid &id) { return {id}; }
    bool isServer(const QUuid &id) const { return serverID && *serverID == id; }
    bool isThisDevice() const { return !serverID; }

    // {"thisDevice":{}} or {"server":{"_0":"<UUID>"}}; exactly one of the two keys. Throws
    // DecodeError.
    static FileLocation fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const FileLocation &) const = default;
};
