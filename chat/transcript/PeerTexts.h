#pragma once

// The texts of the transcript's messages between connected chats, from what the message itself
// carries: who it came from or went to, a received message's pictures, texts (with their find
// keys) and files, and a sent message's delivery status. What the chat's connections add (the
// other chat's live title, wren and colour) comes on top, from the connection screens.

#include "chat/session/TranscriptItem.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace PeerTexts {

// "From " or "To ", the other chat's title, " on " and its server's name.
QString header(bool received, const QString &title, const QString &server);
// The status word of a relayed message and its tone ("green", "orange" or "secondary").
std::pair<QString, QString> status(const std::optional<QString> &status);

// A received message: "header", "symbol", "pictures", "texts" ([{text, leaf}]: the text parts
// numbered from 0 as "u0", "u1", …, empty ones left out but counted), "files" ([{name, tooltip,
// enabled, folder}]: attachments other than pictures; a file opens only with a stored path and
// the chat's server) and "tint", "far" and "wren" for no other chat.
QVariantMap received(const UserMessageItem &message, bool hasServer);
// A sent message: "header", "symbol", "status", "statusTone", "text", "attachments" (names
// joined with ", ", or ""), "warning" (the reason of a refusal or an expiry, or "") and the same
// three.
QVariantMap sent(const PeerOutItem &item);

} // namespace PeerTexts
