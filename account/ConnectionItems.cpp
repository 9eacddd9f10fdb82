// The connections step: the connections the user made between two chats against the account's
// "chat_connection" items, the later edit winning for a connection still owed to the account.
// Each connection applied or removed here is handed to the library's onUpdate, which publishes
// (or takes down) its links. Only connections whose ids are UUIDs travel; an item's id is the
// UUID as upper-case text, whatever form the library keeps it in.

#include "account/DatedItems.h"
#include "account/SyncedKind.h"

#include "chat/connections/ChatConnectionLibrary.h"
#include "core/Errors.h"

using namespace sync_steps;

namespace {

const QStringList connectionDates{QStringLiteral("createdAt"), QStringLiteral("updatedAt"), QStringLiteral("expiresAt")};

// A connection with the UUID its item is keyed by. Two are the same when their connections are,
// ids compared as UUIDs.
struct SyncedConnection {
    QUuid id;
    ChatConnection connection;

    bool operator==(const SyncedConnection &other) const
    {
        if (id != other.id)
            return false;
        ChatConnection theirs = other.connection;
        theirs.id = connection.id;
        return connection == theirs;
    }
};

// The connection an item carries, under the item's id; none unless it reads whole.
std::optional<SyncedConnection> connectionFromBody(const QByteArray &body, const QUuid &id)
{
    auto record = bodyRecord(body, connectionDates);
    if (!record)
        return std::nullopt;
    record->insert(QStringLiteral("id"), uuidText(id));
    try {
        return SyncedConnection{id, ChatConnection::fromJson(*record)};
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

QList<SyncedConnection> localConnections(const ChatConnectionLibrary &library)
{
    QList<SyncedConnection> out;
    for (const ChatConnection &connection : library.connections())
        if (const QUuid id(connection.id); !id.isNull())
            out << SyncedConnection{id, connection};
    return out;
}

} // namespace

static SyncService::Step connectionItemsStep(SyncStores stores)
{
    ChatConnectionLibrary *library = stores.get<ChatConnectionLibrary>();
    DatedKind<SyncedConnection> kind{
        SyncKind::chatConnection,
        connectionFromBody,
        [](const SyncedConnection &synced) { return chatConnectionBody(synced.connection); },
        [library] { return localConnections(*library); },
        [library](const QUuid &id) -> std::optional<SyncedConnection> {
            for (const SyncedConnection &each : localConnections(*library))
                if (each.id == id)
                    return each;
            return std::nullopt;
        },
        [](const SyncedConnection &synced) { return synced.connection.updatedAt.secondsSinceReferenceDate; },
        [library](const SyncedConnection &synced) { library->removeSynced(synced.connection.id); },
        [library](const QList<DatedKind<SyncedConnection>::Applied> &applied) {
            for (const auto &each : applied) {
                ChatConnection connection = each.record.connection;
                if (each.before)
                    connection.id = each.before->connection.id; // kept under the id this device knows it by
                library->apply(connection);
                if (library->onUpdate)
                    library->onUpdate(connection);
            }
        },
    };
    return [kind](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return mirrorDated(QPointer<SyncService>(&sync), std::move(account), kind);
    };
}

static void reportConnection(SyncService &sync, const ChatConnectionChange &change)
{
    const bool saved = change.kind == ChatConnectionChange::Kind::saved;
    const QUuid id(saved ? change.connection.id : change.id);
    if (id.isNull())
        return; // only connections with UUID ids travel
    if (saved)
        sync.queue(SyncKind::chatConnection, uuidText(id), SyncChange::put(chatConnectionBody(change.connection)));
    else
        sync.queue(SyncKind::chatConnection, uuidText(id), SyncChange::remove());
}

extern const SyncedKind connectionItems{
    "connections",
    [](const SyncStores &stores) { return bool(stores.get<ChatConnectionLibrary>()); },
    connectionItemsStep,
    [](SyncService &sync, const SyncStores &stores) {
        reportChanges(stores.get<ChatConnectionLibrary>()->onChange, sync, reportConnection);
    },
};
