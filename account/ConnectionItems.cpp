// The connections step: the connections the user made between two chats against the account's
// "chat_connection" items, the later edit winning for a connection still owed to the account.
// Each connection applied or removed here is handed to the library's onUpdate, which publishes
// (or takes down) its links.

#include "account/DatedItems.h"

#include "chat/connections/ChatConnectionLibrary.h"

using namespace sync_steps;

namespace {

const QStringList connectionDates{QStringLiteral("createdAt"), QStringLiteral("updatedAt"), QStringLiteral("expiresAt")};

bool isEnd(const QJsonValue &value)
{
    const QJsonObject end = value.toObject();
    return value.isObject() && parseUuid(end.value(QLatin1String("serverId")).toString())
           && end.value(QLatin1String("sessionId")).isString() && end.value(QLatin1String("title")).isString();
}

// The connection an item carries, under the item's id; none unless every field that always
// travels is there with its type.
std::optional<ChatConnection> connectionFromBody(const QByteArray &body, const QUuid &id)
{
    auto record = bodyRecord(body, connectionDates);
    if (!record || !isEnd(record->value(QLatin1String("a"))) || !isEnd(record->value(QLatin1String("b"))))
        return std::nullopt;
    for (const char *flag : {"aSends", "bSends", "images", "files", "ask", "paused"})
        if (!record->value(QLatin1String(flag)).isBool())
            return std::nullopt;
    for (const char *date : {"createdAt", "updatedAt"})
        if (!record->value(QLatin1String(date)).isDouble())
            return std::nullopt;
    record->insert(QStringLiteral("id"), uuidText(id));
    return ChatConnection{id, *record};
}

double connectionUpdatedAt(const ChatConnection &connection)
{
    return connection.fields.value(QLatin1String("updatedAt")).toDouble();
}

} // namespace

SyncService::Step connectionItemsStep(SyncStores stores)
{
    ChatConnectionLibrary *library = stores.connections;
    DatedKind<ChatConnection> kind{
        SyncKind::chatConnection,
        connectionFromBody,
        [](const ChatConnection &connection) { return chatConnectionBody(connection); },
        [library] { return library->connections(); },
        [library](const QUuid &id) { return library->connection(id); },
        connectionUpdatedAt,
        [library](const ChatConnection &connection) { library->removeSynced(connection.id); },
        [library](const QList<DatedKind<ChatConnection>::Applied> &applied) {
            for (const auto &each : applied) {
                library->apply(each.record);
                if (library->onUpdate)
                    library->onUpdate(each.record);
            }
        },
    };
    return [kind](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return mirrorDated(QPointer<SyncService>(&sync), std::move(account), kind);
    };
}
