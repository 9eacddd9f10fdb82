#include "chat/screens/ConnectionLooks.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <cmath>

namespace {

// As an opaque colour the views take.
SRGB opaque(const SRGB &c)
{
    return {std::clamp(c.red, 0.0, 1.0), std::clamp(c.green, 0.0, 1.0), std::clamp(c.blue, 0.0, 1.0)};
}

const SRGB &glyph(const ServerLook::Palette &palette, bool dark)
{
    return dark ? palette.darkGlyph : palette.lightGlyph;
}

} // namespace

namespace ConnectionLooks {

std::optional<QString> liveChatTitle(const AppModel &app, const QUuid &serverID, const QString &sessionID)
{
    const ServerConnection *link = app.existingConnection(serverID);
    if (!link)
        return std::nullopt;
    for (const QList<SessionInfo> *list : {&link->sessions(), &link->archived()})
        for (const SessionInfo &chat : *list)
            if (chat.id == sessionID)
                return chat.title && !chat.title->isEmpty() ? chat.title : std::nullopt;
    return std::nullopt;
}

QString endTitle(const AppModel &app, const ChatConnection::End &end)
{
    return liveChatTitle(app, end.serverID, end.sessionID).value_or(end.title);
}

std::optional<ServerLook::Palette> endPalette(const AppModel &app, const std::optional<ChatConnection::End> &end)
{
    if (!end)
        return std::nullopt;
    const auto server = app.store().server(end->serverID);
    if (!server)
        return std::nullopt;
    return ServerLook::palette(*server);
}

SRGB glyphColor(const ServerLook::Palette &palette, bool dark)
{
    return opaque(glyph(palette, dark));
}

SRGB serverLineColor(const ServerLook::Palette &palette, bool dark)
{
    const OKLCH point = glyph(palette, dark).oklch();
    const SRGB lighter = SRGB::fitted(std::clamp(point.l + 0.14, 0.0, 1.0), point.c, point.h);
    return opaque(lighter.keepingContrast(!dark));
}

QVariantMap endLook(const AppModel &app, const ChatConnection::End &end)
{
    const auto server = app.store().server(end.serverID);
    QVariantMap look{{QStringLiteral("serverID"), uuidText(end.serverID)},
                     {QStringLiteral("sessionID"), end.sessionID},
                     {QStringLiteral("title"), endTitle(app, end)},
                     {QStringLiteral("server"), server ? server->name : QStringLiteral("A removed server")},
                     {QStringLiteral("saved"), server.has_value()}};
    if (server) {
        const ServerLook::Palette palette = ServerLook::palette(*server);
        look.insert(QStringLiteral("titleLight"), glyphColor(palette, false).hex());
        look.insert(QStringLiteral("titleDark"), glyphColor(palette, true).hex());
        look.insert(QStringLiteral("serverLight"), serverLineColor(palette, false).hex());
        look.insert(QStringLiteral("serverDark"), serverLineColor(palette, true).hex());
    }
    return look;
}

QVariantMap endTint(const AppModel &app, const std::optional<ChatConnection::End> &end)
{
    const auto palette = endPalette(app, end);
    if (!palette)
        return {};
    return {{QStringLiteral("light"), glyphColor(*palette, false).hex()},
            {QStringLiteral("dark"), glyphColor(*palette, true).hex()}};
}

} // namespace ConnectionLooks
