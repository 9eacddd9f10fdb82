/*
 * Copies one saved server's texts and look into members that the QML properties read. Nothing is
 * looked up until componentComplete() has found the app model; from then on a new id and each
 * serversChanged of the store lead to read(). That method replaces the members as a group and
 * emits recordChanged once at the end.
 */
#include "servers/views/ServerRecord.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "servers/ServerLook.h"
#include "servers/ServerStore.h"
#include "servers/views/ColorConversion.h"
#include "servers/views/EngineApp.h"

ServerRecord::ServerRecord(QObject *parent) : QObject(parent) {}

void ServerRecord::componentComplete()
{
    m_app = EngineApp::of(this);
    if (m_app)
        m_storeLink = connect(&m_app->store(), &ServerStore::serversChanged, this, &ServerRecord::read);
    read();
}

void ServerRecord::setServerID(const QString &id)
{
    if (id == m_serverID)
        return;
    m_serverID = id;
    Q_EMIT serverIDChanged();
    // Before completion m_app is still null, so the id is only kept; componentComplete() then
    // reads it.
    if (m_app)
        read();
}

bool ServerRecord::glyphIsLogo() const
{
    return m_glyph.startsWith(QLatin1String("logo:"));
}

void ServerRecord::read()
{
    std::optional<Server> server;
    if (m_app)
        server = m_app->store().server(parseUuid(m_serverID));
    m_exists = server.has_value();
    // Without a model or a matching server the members are reset, so nothing of an earlier server
    // stays in view.
    if (!server) {
        m_name = m_group = m_host = m_user = QString();
        m_tags.clear();
        m_colors.clear();
        m_glyph.clear();
        m_symbolColor = Qt::white;
        m_lightGlyph = m_darkGlyph = QColor();
        Q_EMIT recordChanged();
        return;
    }
    m_name = server->name;
    m_group = server->group;
    m_host = server->host;
    m_user = server->user;
    m_tags = server->tags();
    const ServerLook::Palette palette = ServerLook::palette(*server);
    m_colors.clear();
    for (const auto &stop : palette.colors)
        m_colors << colorFromSRGB(stop);
    const ServerLook::Glyph glyph = ServerLook::glyph(*server);
    // glyphIsLogo() tests for this prefix, so both places must change together.
    m_glyph = glyph.kind == ServerLook::Glyph::Kind::logo ? QStringLiteral("logo:") + glyph.name : glyph.name;
    m_symbolColor = palette.symbolSRGB ? colorFromSRGB(*palette.symbolSRGB) : QColor(Qt::white);
    m_lightGlyph = colorFromSRGB(palette.lightGlyph);
    m_darkGlyph = colorFromSRGB(palette.darkGlyph);
    Q_EMIT recordChanged();
}
