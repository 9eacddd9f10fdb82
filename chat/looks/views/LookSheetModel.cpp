#include "chat/looks/views/LookSheetModel.h"

#include "app/model/AppModel.h"
#include "app/model/AppStatus.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/looks/CurrentSprite.h"
#include "chat/looks/LooksUpdater.h"
#include "chat/looks/WrenRender.h"
#include "chat/looks/WrenStatus.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ServerLook.h"
#include "servers/ServerStore.h"

#include "chat/looks/views/WrenDiagnostics.h"
#include "core/Clock.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace {

QColor color(const SRGB &c)
{
    const PixelWren::RGB k = PixelWren::rgbKey(c.red, c.green, c.blue);
    return QColor(k.red, k.green, k.blue);
}

QVariantMap toMap(const ChatLook &look)
{
    QVariantMap map;
    for (auto it = look.begin(); it != look.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

ChatLook fromMap(const QVariantMap &map)
{
    ChatLook look;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (!it.value().toString().isEmpty())
            look.insert(it.key(), it.value().toString());
    return look;
}

} // namespace

LookSheetModel::LookSheetModel(QObject *parent) : QObject(parent) {}

QObject *LookSheetModel::app() const
{
    return m_app.data();
}

void LookSheetModel::setApp(QObject *app)
{
    auto *model = qobject_cast<AppModel *>(app);
    if (m_app == model)
        return;
    m_app = model;
    rewire();
    Q_EMIT inputsChanged();
}

void LookSheetModel::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    rewire();
    Q_EMIT inputsChanged();
}

void LookSheetModel::setSessionID(const QString &id)
{
    if (m_sessionID == id)
        return;
    m_sessionID = id;
    refresh();
    Q_EMIT inputsChanged();
}

void LookSheetModel::rewire()
{
    for (const auto &c : m_wiring)
        disconnect(c);
    m_wiring.clear();
    if (m_app) {
        const auto again = [this] { refresh(); };
        m_wiring << connect(&m_app->chatLooks(), &ChatLookStore::looksChanged, this, again)
                 << connect(&m_app->looks(), &LooksUpdater::versionChanged, this, again)
                 << connect(&m_app->store(), &ServerStore::serversChanged, this, again);
    }
    refresh();
}

void LookSheetModel::refresh()
{
    const QUuid serverID(m_serverID);
    const auto server = m_app && !serverID.isNull() ? m_app->store().server(serverID) : std::nullopt;
    m_valid = server.has_value();
    m_groups.clear();
    m_offset = wrenPhaseOffset(m_sessionID);
    if (server) {
        const ServerLook::Palette palette = ServerLook::palette(*server);
        m_mid = color(palette.middle);
        m_deep = color(palette.deep);
        m_lightGlyph = color(palette.lightGlyph);
        m_darkGlyph = color(palette.darkGlyph);
        m_spriteVersion = m_app->looks().versionOrNone();
        const PixelWren::Sprite sprite = PixelWren::currentSprite();
        const ChatLook look = m_app->chatLooks().look(serverID, m_sessionID);
        m_look = toMap(look);
        for (const PixelWren::Group &group : sprite.groups) {
            const QStringList choices = QStringList{QString()} + sprite.itemIDs(group.id);
            // A look whose item the catalogue no longer offers shows "None" chosen.
            const qsizetype selected = std::max<qsizetype>(0, choices.indexOf(look.value(group.id)));
            QVariantList tiles;
            for (qsizetype i = 0; i < choices.size(); ++i) {
                ChatLook tileLook = look;
                if (choices.at(i).isEmpty())
                    tileLook.remove(group.id);
                else
                    tileLook.insert(group.id, choices.at(i));
                const QString name = choices.at(i).isEmpty() ? QCoreApplication::translate("LookSheet", "None")
                                                             : sprite.itemTitle(group.id, choices.at(i));
                tiles << QVariantMap{{QStringLiteral("item"), choices.at(i)},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("chosen"), i == selected},
                                     {QStringLiteral("look"), toMap(tileLook)},
                                     {QStringLiteral("label"), group.title + QStringLiteral(": ") + name}};
            }
            m_groups << QVariantMap{{QStringLiteral("id"), group.id},
                                    {QStringLiteral("title"), group.title},
                                    {QStringLiteral("selected"), int(selected)},
                                    {QStringLiteral("tiles"), tiles}};
        }
    }
    Q_EMIT changed();
}

void LookSheetModel::choose(const QVariantMap &look)
{
    if (!m_valid || !m_app)
        return;
    m_app->chatLooks().setLook(fromMap(look), QUuid(m_serverID), m_sessionID);
}

void LookSheetModel::surprise()
{
    if (!m_valid || !m_app)
        return;
    const QUuid serverID(m_serverID);
    ChatLookStore &store = m_app->chatLooks();
    const PixelWren::Sprite sprite = PixelWren::currentSprite();
    QList<ChatLook> taken{store.look(serverID, m_sessionID)};
    ServerConnection &connection = m_app->connection(serverID);
    for (const auto *list : {&connection.sessions(), &connection.archived()})
        for (const SessionInfo &chat : *list)
            if (chat.id != m_sessionID)
                taken << store.look(serverID, chat.id);
    store.catalogue = lookCatalogue(sprite);
    store.setLook(store.pickLook(taken), serverID, m_sessionID);
}

void LookSheetModel::checkCatalogue()
{
    if (!m_app || !AppStatus::isEnabled())
        return;
    QPointer<AppModel> app = m_app;
    startTask("checking the looks catalogue", [app](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->looks().check(true);
    });
}

void LookSheetModel::copyDiagnostics()
{
    if (!m_app)
        return;
    const QString text = WrenDiagnostics::collect(*m_app).text(Clock::current().now());
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
