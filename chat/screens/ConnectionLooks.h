#pragma once

// How the connection screens name and colour the two chats of a connection: a chat's live title
// (the one its server lists), an end's title (live, else the one kept on the end), the palette of
// an end's server, the colour its title and symbol are drawn in and the lighter one of its server
// line. Main thread; reads the app model's stores.

#include "chat/connections/ChatConnection.h"
#include "servers/ServerLook.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

class AppModel;

namespace ConnectionLooks {

// The chat's title in its server's lists (open chats, then archived; the first match wins) when
// it is not empty.
std::optional<QString> liveChatTitle(const AppModel &app, const QUuid &serverID, const QString &sessionID);
// The live title, else the title kept on the end.
QString endTitle(const AppModel &app, const ChatConnection::End &end);
// The palette of the end's server; none without an end or when the server is no longer saved.
std::optional<ServerLook::Palette> endPalette(const AppModel &app, const std::optional<ChatConnection::End> &end);
// The colour an end's title and symbol are drawn in.
SRGB glyphColor(const ServerLook::Palette &palette, bool dark);
// The server line under an end's title: the glyph colour made lighter, kept readable.
SRGB serverLineColor(const ServerLook::Palette &palette, bool dark);

// What the views draw of one end: "serverID" and "sessionID" (for its wren), "title", "server"
// (its name, or "A removed server"), "saved" (the server is saved), and "titleLight",
// "titleDark", "serverLight" and "serverDark" (colours as "#rrggbb"; absent without a palette).
QVariantMap endLook(const AppModel &app, const ChatConnection::End &end);
// The two glyph colours of an end ("light", "dark", as "#rrggbb"); empty without a palette.
QVariantMap endTint(const AppModel &app, const std::optional<ChatConnection::End> &end);

} // namespace ConnectionLooks
