#pragma once

#include "connection/wire/SessionInfo.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

class Defaults;

// A server's last new-chat choices: agent, agent options, permission mode, API keys and folder.
// Kept per server in the user defaults under "chatDefaults." + the server's id.
struct ChatDefaults {
    QString agent;
    QMap<QString, QString> config;
    std::optional<QString> permissions;
    QMap<QString, QString> keys;
    std::optional<QString> folder;

    bool operator==(const ChatDefaults &) const = default;

    // The choices a chat's current summary implies.
    static ChatDefaults fromSession(const SessionInfo &info);
    static std::optional<ChatDefaults> load(const QUuid &serverID, const Defaults &defaults);
    // Stores the choices for the server and makes it the last server used for a new chat.
    void save(const QUuid &serverID, Defaults &defaults) const;
    static std::optional<QUuid> lastServer(const Defaults &defaults);

    static ChatDefaults fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};
