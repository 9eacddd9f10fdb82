/*
 * Looks up, for connection ids found in a transcript, the chat at the other end, and turns it into
 * values for the view. Both paths resolve ids through farEnd: addFarEnd overwrites the header
 * values of one message, while gainedPeerEnds collects ends for the line about changed connections
 * and shownGainedEnds cuts that list down. Nothing is cached, so each call reads the app model's
 * current state.
 */
#include "chat/screens/PeerMessages.h"

#include "app/model/AppModel.h"
#include "chat/screens/ConnectionLooks.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/transcript/PeerTexts.h"
#include "core/Json.h"
#include "servers/ServerStore.h"

namespace PeerMessages {

namespace {

constexpr int shownWrens = 3;

QVariantMap endKey(const ChatConnection::End &end)
{
    return {{QStringLiteral("serverID"), uuidText(end.serverID)}, {QStringLiteral("sessionID"), end.sessionID}};
}

} // namespace

std::optional<ChatConnection::End> farEnd(const AppModel &app, const std::optional<QString> &linkID, const Chat &chat)
{
    // Empty when the message names no connection, or when the library no longer knows the id;
    // callers then leave their values alone.
    if (!linkID)
        return std::nullopt;
    const auto connection = app.chatConnections().connection(*linkID);
    return connection ? connection->farEnd(chat.serverID, chat.sessionID) : std::nullopt;
}

void addFarEnd(QVariantMap &values, const AppModel &app, const std::optional<QString> &linkID, const Chat &chat, bool received,
               const QString &server, bool wrens)
{
    const auto far = farEnd(app, linkID, chat);
    if (!far)
        return;
    // The header's title, its wren and the card's tint all come from the same far end.
    values[QStringLiteral("header")] = PeerTexts::header(received, ConnectionLooks::endTitle(app, *far), server);
    values[QStringLiteral("far")] = endKey(*far);
    values[QStringLiteral("wren")] = wrens && app.store().server(far->serverID).has_value();
    values[QStringLiteral("tint")] = ConnectionLooks::endTint(app, far);
}

QList<ChatConnection::End> gainedPeerEnds(const AppModel &app, const QStringList &gained, const Chat &chat, bool wrens)
{
    QList<ChatConnection::End> ends;
    if (!wrens)
        return ends;
    for (const QString &id : gained) {
        const auto far = farEnd(app, id, chat);
        // Two gained connections can lead to the same chat, which is listed once, at its first
        // position.
        if (far && app.store().server(far->serverID) && !ends.contains(*far))
            ends << *far;
    }
    return ends;
}

QVariantList shownGainedEnds(const AppModel &app, const QStringList &gained, const Chat &chat, bool wrens)
{
    QVariantList ends;
    // Duplicates are dropped before the cut, so five ends with one repeated still give three
    // different wrens; mid copes with shorter lists.
    for (const ChatConnection::End &end : gainedPeerEnds(app, gained, chat, wrens).mid(0, shownWrens))
        ends << endKey(end);
    return ends;
}

} // namespace PeerMessages
