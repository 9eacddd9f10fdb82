#pragma once

// What a chat's connections add to its transcript, seen from that chat: for a message from or to
// a connected chat, the other chat (the far end of the connection the message names) by its live
// title, its wren and its server's colour, in place of the names the message carries; for the
// line that tells the connections changed, the wrens of the chats it gained. Main thread; reads
// the app model's stores.

#include "chat/connections/ChatConnection.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <optional>

class AppModel;

namespace PeerMessages {

// The showing chat: its server (none when its connection is gone) and id.
struct Chat {
    std::optional<QUuid> serverID;
    std::optional<QString> sessionID;
};

// The far end of the connection with that id, as seen from the chat.
std::optional<ChatConnection::End> farEnd(const AppModel &app, const std::optional<QString> &linkID, const Chat &chat);

// Over a peer message's values (PeerTexts): with a far end, "header" names it by its title,
// "far" is its {serverID, sessionID}, "wren" tells whether the header shows its wren, and
// "tint" holds its server's glyph colours ({light, dark}); without one they stay as they are.
void addFarEnd(QVariantMap &values, const AppModel &app, const std::optional<QString> &linkID, const Chat &chat, bool received,
               const QString &server, bool wrens);
// The far ends of the gained connections whose servers are saved, each once, in order; none with
// plain chat icons.
QList<ChatConnection::End> gainedPeerEnds(const AppModel &app, const QStringList &gained, const Chat &chat, bool wrens);
// The first three of them, as {serverID, sessionID}; without any the line shows the "link" symbol.
QVariantList shownGainedEnds(const AppModel &app, const QStringList &gained, const Chat &chat, bool wrens);

} // namespace PeerMessages
