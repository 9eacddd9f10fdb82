/*
 * Turns the app's recent chats into plain variant rows for QML and rebuilds the whole list when a
 * source it watches reports a change. Completion finds the app model and connects those sources:
 * the connections, the recent entries, the selection and three settings keys. They all lead to the
 * one refresh, which also counts the rows that need the user. The fold is not held here but read
 * from the settings each time.
 */
#include "app/window/views/RecentChatsModel.h"

#include "app/model/AppModel.h"
#include "app/model/RecentChats.h"
#include "app/window/ConnectionsWatcher.h"
#include "app/window/RecentChatCommands.h"
#include "app/window/RecentChatsBlock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "servers/views/EngineApp.h"

RecentChatsModel::RecentChatsModel(QObject *parent) : QObject(parent) {}

RecentChatsModel::~RecentChatsModel() = default;

void RecentChatsModel::componentComplete()
{
    m_app = EngineApp::of(this);
    if (!m_app)
        return;
    m_watcher = new ConnectionsWatcher(*m_app, this);
    connect(m_watcher, &ConnectionsWatcher::changed, this, &RecentChatsModel::refresh);
    connect(&m_app->recentChats(), &RecentChats::entriesChanged, this, &RecentChatsModel::refresh);
    connect(m_app, &AppModel::selectionChanged, this, &RecentChatsModel::refresh);
    // Settings report their changes by key, so a key the block does not use rebuilds nothing.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(RecentChatsBlock::showsKey) || key == QLatin1String(RecentChatsBlock::foldedKey)
            || key == QLatin1String(RecentChatCommands::countKey))
            refresh();
    });
    refresh();
}

// Starts from nothing each time: without the reset, m_needing would add the new count to the old
// one. It emits changed even when the rows come out equal, because shows and folded also depend on
// settings that the rows do not carry.
void RecentChatsModel::refresh()
{
    m_rows.clear();
    m_needing = 0;
    if (m_app) {
        const auto rows = m_app->recentChats().rows(*m_app, RecentChatCommands::limit(RecentChatCommands::storedCount()));
        const auto &selected = m_app->selection();
        for (const auto &row : rows) {
            const bool current = selected && *selected == row.selection();
            const bool unread = row.session.unread.value_or(false);
            const QString title = RecentChatsBlock::title(row.session.title);
            m_needing += row.needsYou ? 1 : 0;
            m_rows << QVariantMap{
                {QStringLiteral("id"), row.id()},
                {QStringLiteral("serverID"), uuidText(row.server.id)},
                {QStringLiteral("sessionID"), row.session.id},
                {QStringLiteral("title"), title},
                {QStringLiteral("serverName"), row.server.name},
                {QStringLiteral("unread"), unread},
                {QStringLiteral("needsYou"), row.needsYou},
                {QStringLiteral("current"), current},
                {QStringLiteral("weight"), static_cast<int>(RecentChatsBlock::titleWeight(unread, current))},
                {QStringLiteral("label"), RecentChatsBlock::rowLabel(title, row.server.name, QString())},
            };
        }
    }
    Q_EMIT changed();
}

bool RecentChatsModel::shows() const
{
    // An unset key counts as on, but an empty list still hides the block.
    return Defaults::shared().boolValue(QString::fromLatin1(RecentChatsBlock::showsKey)).value_or(true) && !m_rows.isEmpty();
}

bool RecentChatsModel::folded() const
{
    return Defaults::shared().boolValue(QString::fromLatin1(RecentChatsBlock::foldedKey)).value_or(false);
}

// Writes the setting only for a new value and emits nothing itself; changed comes from refresh,
// through the settings connection made in componentComplete.
void RecentChatsModel::setFolded(bool value)
{
    if (value != folded())
        Defaults::shared().setBool(QString::fromLatin1(RecentChatsBlock::foldedKey), value);
}

void RecentChatsModel::toggleFolded()
{
    setFolded(!folded());
}

QString RecentChatsModel::mark() const
{
    return RecentChatsBlock::mark(folded(), m_needing);
}

QString RecentChatsModel::markLabel() const
{
    return RecentChatsBlock::markLabel(m_needing);
}

QString RecentChatsModel::headerHint() const
{
    return RecentChatsBlock::headerHint(folded());
}

// Takes the ID texts that a row carries. A server ID that does not parse, or a missing app model,
// makes this do nothing.
void RecentChatsModel::open(const QString &serverID, const QString &sessionID)
{
    if (const auto id = parseUuid(serverID); id && m_app)
        m_app->openChat(SessionSelection{*id, sessionID});
}
