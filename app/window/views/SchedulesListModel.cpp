/*
 * Lists the schedules of servers that have a connection as flat rows, each server's row followed
 * by its schedules, and opens an editor for one of them. The connections watcher drives refresh,
 * which builds the rows anew and announces them only if they differ. Editing finds the schedule
 * again by its IDs and gives the editor callbacks that reach the server's connection. At most one
 * editor is current at a time, and its done signal closes it.
 */
#include "app/window/views/SchedulesListModel.h"

#include "app/model/AppModel.h"
#include "app/model/InboxBookkeeping.h"
#include "app/sidebar/ScheduleRowContent.h"
#include "agents/AgentDisplayName.h"
#include "app/window/ConnectionsWatcher.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "daemon/ServerConnection.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

SchedulesListModel::SchedulesListModel(QObject *parent) : QObject(parent) {}

SchedulesListModel::~SchedulesListModel() = default;

void SchedulesListModel::componentComplete()
{
    m_app = EngineApp::of(this);
    if (!m_app)
        return;
    m_watcher = new ConnectionsWatcher(*m_app, this);
    connect(m_watcher, &ConnectionsWatcher::changed, this, &SchedulesListModel::refresh);
    refresh();
}

// A server without a connection or without schedules adds nothing, so no server row stands alone;
// one with two schedules gives three rows. The time is read once, so that all subtitles are worked
// out from the same moment.
QVariantList SchedulesListModel::rowsOf(AppModel &app)
{
    QVariantList rows;
    const Date now = Clock::current().now();
    for (const ServerGroup &group : app.serverGroups()) {
        for (const Server &server : group.servers) {
            const auto found = app.connections().constFind(server.id);
            if (found == app.connections().constEnd() || !*found || (*found)->schedules().isEmpty())
                continue;
            rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("server")},
                                    {QStringLiteral("serverID"), uuidText(server.id)},
                                    {QStringLiteral("serverName"), server.name}});
            // A schedule that belongs to a chat is listed too, but its row is marked as not
            // editable.
            for (const ScheduleInfo &schedule : (*found)->schedules())
                rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("schedule")},
                                        {QStringLiteral("serverID"), uuidText(server.id)},
                                        {QStringLiteral("serverName"), server.name},
                                        {QStringLiteral("id"), schedule.id},
                                        {QStringLiteral("name"), schedule.name},
                                        {QStringLiteral("symbol"), ScheduleRowContent::symbol(schedule)},
                                        {QStringLiteral("subtitle"), ScheduleRowContent::subtitle(schedule, now)},
                                        {QStringLiteral("failed"), ScheduleRowContent::failed(schedule)},
                                        {QStringLiteral("enabled"), schedule.enabled},
                                        {QStringLiteral("editable"), !schedule.chatId}});
        }
    }
    return rows;
}

void SchedulesListModel::refresh()
{
    if (!m_app)
        return;
    QVariantList rows = rowsOf(*m_app);
    // A connection change need not touch any schedule; stopping at equal rows spares QML from
    // rebuilding its list.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT changed();
}

void SchedulesListModel::edit(const QString &serverID, const QString &scheduleID)
{
    if (!m_app)
        return;
    const QUuid id(serverID);
    const auto found = m_app->connections().constFind(id);
    if (found == m_app->connections().constEnd() || !*found)
        return;
    // The connection may go away while the editor is open. The callbacks hold this guarded
    // pointer, which turns null then, and throw notConnected instead of using it.
    QPointer<ServerConnection> connection(*found);
    const auto schedules = connection->schedules();
    const auto schedule = std::find_if(schedules.begin(), schedules.end(), [&](const ScheduleInfo &s) { return s.id == scheduleID; });
    if (schedule == schedules.end())
        return;
    // The fallback name, replaced below if the server lists this agent with a name that is not
    // empty.
    QString agentName = agentDisplayName(schedule->agent);
    for (const AgentInfo &agent : connection->agents())
        if (agent.id == schedule->agent && !agent.name.isEmpty())
            agentName = agent.name;
    const auto server = m_app->store().server(id);
    const std::optional<QString> serverName = server ? std::optional<QString>(server->name) : std::nullopt;
    closeEditor();
    // The callbacks that are coroutines take their arguments by value, so that each keeps its own
    // copy while it is suspended. As a child of this model, the editor is deleted with it at the
    // latest.
    m_editor = new ScheduleOptionsEditor(
        *schedule, agentName,
        [connection](QString agent) -> QCoro::Task<QList<ConfigOption>> {
            if (!connection)
                throw CoreError::notConnected();
            co_return co_await connection->agentOptions(agent);
        },
        [connection](ScheduleParams params) -> QCoro::Task<void> {
            if (!connection)
                throw CoreError::notConnected();
            co_await connection->saveSchedule(params);
        },
        [serverName](const std::exception &error) { return describeConnectionError(error, serverName); }, this);
    connect(m_editor, &ScheduleOptionsEditor::done, this, &SchedulesListModel::closeEditor);
    Q_EMIT editorChanged();
}

// Also runs from the editor's own done signal, so deletion is left to the event loop: deleting the
// sender here would destroy it while it is still emitting. The pointer is cleared before the
// signal, so listeners find no editor, and a second call does nothing.
void SchedulesListModel::closeEditor()
{
    if (!m_editor)
        return;
    m_editor->deleteLater();
    m_editor = nullptr;
    Q_EMIT editorChanged();
}
