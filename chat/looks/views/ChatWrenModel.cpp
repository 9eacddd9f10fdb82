#include "chat/looks/views/ChatWrenModel.h"

#include "app/model/AppModel.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/looks/CurrentSprite.h"
#include "chat/looks/LooksUpdater.h"
#include "chat/looks/WrenRender.h"
#include "chat/looks/WrenStatus.h"
#include "core/Defaults.h"
#include "connection/ServerConnection.h"
#include "servers/ServerLook.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

namespace {

QColor color(const SRGB &c)
{
    const PixelWren::RGB k = PixelWren::rgbKey(c.red, c.green, c.blue);
    return QColor(k.red, k.green, k.blue);
}

} // namespace

ChatWrenModel::ChatWrenModel(QObject *parent) : QObject(parent)
{
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String("chatIcons"))
            Q_EMIT changed();
    });
}

QObject *ChatWrenModel::app() const
{
    return m_app.data();
}

void ChatWrenModel::setApp(QObject *app)
{
    auto *model = qobject_cast<AppModel *>(app);
    if (m_app == model)
        return;
    m_app = model;
    rewire();
    Q_EMIT inputsChanged();
}

void ChatWrenModel::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    rewire();
    Q_EMIT inputsChanged();
}

void ChatWrenModel::setSessionID(const QString &id)
{
    if (m_sessionID == id)
        return;
    m_sessionID = id;
    refresh();
    Q_EMIT inputsChanged();
}

bool ChatWrenModel::wrens() const
{
    return storedChatIconStyle(Defaults::shared()) == ChatIconStyle::wrens;
}

void ChatWrenModel::rewire()
{
    for (const auto &c : m_wiring)
        disconnect(c);
    m_wiring.clear();
    // Without an app model of its own, the one of the engine that made it.
    if (!m_app)
        m_app = EngineApp::of(this);
    const QUuid server(m_serverID);
    if (m_app && !server.isNull()) {
        const auto again = [this] { refresh(); };
        ServerConnection &connection = m_app->connection(server);
        m_wiring << connect(&connection, &ServerConnection::sessionsChanged, this, again)
                 << connect(&connection, &ServerConnection::archivedChanged, this, again)
                 << connect(&connection, &ServerConnection::stateChanged, this, again)
                 << connect(&m_app->chatLooks(), &ChatLookStore::looksChanged, this, again)
                 << connect(&m_app->looks(), &LooksUpdater::versionChanged, this, again)
                 << connect(&m_app->store(), &ServerStore::serversChanged, this, again);
    }
    refresh();
}

void ChatWrenModel::refresh()
{
    const QUuid serverID(m_serverID);
    const auto server = m_app && !serverID.isNull() ? m_app->store().server(serverID) : std::nullopt;
    m_valid = server.has_value();
    const PixelWren::Sprite sprite = PixelWren::currentSprite();
    m_size = int(sprite.size);
    if (server) {
        const ServerLook::Palette palette = ServerLook::palette(*server);
        m_mid = color(palette.middle);
        m_deep = color(palette.deep);
        m_lightGlyph = color(palette.lightGlyph);
        m_darkGlyph = color(palette.darkGlyph);
        const ChatLook look = m_app->chatLooks().look(serverID, m_sessionID);
        QVariantMap map;
        for (auto it = look.begin(); it != look.end(); ++it)
            map.insert(it.key(), it.value());
        m_look = map;
        const auto bounds = PixelWren::paintedBounds(sprite, look);
        m_top = bounds.minY;
        m_bottom = bounds.maxY;
        ServerConnection &connection = m_app->connection(serverID);
        std::optional<SessionInfo> info;
        for (const auto *list : {&connection.sessions(), &connection.archived()})
            for (const SessionInfo &s : *list)
                if (!info && s.id == m_sessionID)
                    info = s;
        const WrenStatus status = WrenStatus::from(info.value_or(SessionInfo{}), wrenSleeps(connection, m_sessionID));
        m_state = PixelWren::rawText(status.state);
        m_mark = markName(status.mark());
        m_headerMark = markName(status.headerMark());
        m_spokenText = status.spokenText();
        m_spriteVersion = m_app->looks().versionOrNone();
    }
    m_offset = wrenPhaseOffset(m_sessionID);
    Q_EMIT changed();
}

double ChatWrenModel::centring(int devicePixels, double displayScale) const
{
    return WrenGeometry::centringOffset(m_size, m_top, m_bottom, std::max(1, devicePixels), displayScale);
}
