/*
 * Turns a chat's summary into new-chat choices and keeps them as compact JSON in the user
 * defaults, one entry per server. save() also records which server was used last, and lastServer()
 * reads that back. load() treats a missing or unreadable entry alike, so callers get either a full
 * set of choices or none.
 */
#include "chat/session/ChatDefaults.h"

#include "chat/session/TranscriptItem.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "connection/wire/TolerantEnum.h"

#include <QJsonDocument>

namespace {
const QString lastServerKey = QStringLiteral("chatDefaults.lastServer");

// The entries share their prefix with lastServerKey, but a server id's text is never "lastServer",
// so the two can't collide.
QString entryKey(const QUuid &serverID)
{
    return QStringLiteral("chatDefaults.") + uuidText(serverID);
}

} // namespace

ChatDefaults ChatDefaults::fromSession(const SessionInfo &info)
{
    ChatDefaults defaults;
    defaults.agent = info.agent;
    // Options outside these categories are left behind, as are those without a current value or
    // with one that scalarText() can't turn into text.
    for (const auto &option : info.config) {
        if (option.category != QLatin1String("model") && option.category != QLatin1String("thought_level")
            && option.category != QLatin1String("model_config"))
            continue;
        if (!option.currentValue)
            continue;
        if (auto text = scalarText(*option.currentValue))
            defaults.config.insert(option.id, *text);
    }
    if (info.permissions)
        defaults.permissions = wireString(*info.permissions);
    defaults.keys = info.keys.value_or(QMap<QString, QString>());
    // An empty working folder is stored as no folder, not as an empty path.
    if (!info.cwd.isEmpty())
        defaults.folder = info.cwd;
    return defaults;
}

// agent, config and keys must be present, while permissions and folder may be missing. A
// DecodeError from here is caught in load(), but a direct caller has to handle it.
ChatDefaults ChatDefaults::fromJson(const QJsonValue &value)
{
    const auto object = json::object(value, "chat defaults");
    ChatDefaults defaults;
    defaults.agent = json::required<QString>(object, "agent");
    defaults.config = json::required<QMap<QString, QString>>(object, "config");
    defaults.permissions = json::optional<QString>(object, "permissions");
    defaults.keys = json::required<QMap<QString, QString>>(object, "keys");
    defaults.folder = json::optional<QString>(object, "folder");
    return defaults;
}

QJsonObject ChatDefaults::toJson() const
{
    QJsonObject object;
    json::put(object, "agent", agent);
    json::put(object, "config", config);
    json::put(object, "permissions", permissions);
    json::put(object, "keys", keys);
    json::put(object, "folder", folder);
    return object;
}

std::optional<ChatDefaults> ChatDefaults::load(const QUuid &serverID, const Defaults &defaults)
{
    const auto data = defaults.dataValue(entryKey(serverID));
    if (!data)
        return std::nullopt;
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        return fromJson(document.object());
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

// Overwrites the server's entry as a whole; nothing of the earlier choices is merged in.
void ChatDefaults::save(const QUuid &serverID, Defaults &defaults) const
{
    defaults.setData(entryKey(serverID), QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
    defaults.setString(lastServerKey, uuidText(serverID));
}

std::optional<QUuid> ChatDefaults::lastServer(const Defaults &defaults)
{
    const auto text = defaults.stringValue(lastServerKey);
    if (!text)
        return std::nullopt;
    return parseUuid(*text);
}
