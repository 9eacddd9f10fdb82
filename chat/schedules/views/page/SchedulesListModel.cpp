/*
 * Gathers the schedules of all connected servers into rows for a view and carries out what the
 * user does to one of them. Each connection change rebuilds the rows, and views hear of it only if
 * the result differs. Actions arrive as a server id and schedule id, which are resolved against
 * the live lists into a copied target before a task or an editor starts. Pausing and deleting do
 * not touch the rows themselves: a change shows once the connection's lists change. At most one
 * editor is open, and one deletion waits for confirmation.
 */
#include "chat/schedules/views/page/SchedulesListModel.h"

#include "app/model/AppModel.h"
#include "app/sidebar/ScheduleRowContent.h"
#include "app/window/ConnectionsWatcher.h"
#include "chat/schedules/ScheduleActions.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

SchedulesListModel::SchedulesListModel(QObject *parent) : QObject(parent) {}

SchedulesListModel::~SchedulesListModel() = default;

void SchedulesListModel::componentComplete()
{
    // Looked up here and not in the constructor, since QML calls this after it has finished
    // setting the object up.
    setApp(EngineApp::of(this));
}

void SchedulesListModel::setApp(AppModel *app)
{
    m_app = app;
    if (!m_app)
        return;
    m_watcher = new ConnectionsWatcher(*m_app, this);
    connect(m_watcher, &ConnectionsWatcher::changed, this, &SchedulesListModel::refresh);
    // The watcher reports changes, so the first rows have to be built by hand.
    refresh();
}

// Falls back to "a chat" when the schedule's chat is not among the listed ones, which differs from
// a listed chat without a title.
QString SchedulesListModel::chatLine(const ScheduleInfo &schedule, const QList<SessionInfo> &chats)
{
    QString title = tr("a chat");
    for (const SessionInfo &chat : chats) {
        if (schedule.chatId && chat.id == *schedule.chatId) {
            // An untitled chat reads as it does everywhere else.
            title = chat.title && !chat.title->isEmpty() ? *chat.title : tr("New chat");
            break;
        }
    }
    return tr("Repeats in “%1”").arg(title);
}

// One section per server, in the store's order. A server without a connection or without schedules
// gets no section, so there are no empty headings.
QVariantList SchedulesListModel::rowsOf(AppModel &app)
{
    QVariantList rows;
    // Read once so that all subtitles are worded against the same moment.
    const Date now = Clock::current().now();
    for (const Server &server : app.store().servers()) {
        const auto found = app.connections().constFind(server.id);
        if (found == app.connections().constEnd() || !*found || (*found)->schedules().isEmpty())
            continue;
        const ServerConnection &connection = **found;
        QVariantList schedules;
        // Each row repeats the server's id because the actions need both ids to find their
        // schedule again.
        for (const ScheduleInfo &schedule : connection.schedules())
            schedules.append(QVariantMap{
                {QStringLiteral("serverID"), uuidText(server.id)},
                {QStringLiteral("id"), schedule.id},
                {QStringLiteral("name"), schedule.name},
                {QStringLiteral("symbol"), ScheduleRowContent::symbol(schedule)},
                {QStringLiteral("subtitle"), ScheduleRowContent::subtitle(schedule, now)},
                {QStringLiteral("failed"), ScheduleRowContent::failed(schedule)},
                {QStringLiteral("enabled"), schedule.enabled},
                {QStringLiteral("chatLine"), schedule.chatId ? chatLine(schedule, connection.sessions()) : QString()},
                {QStringLiteral("pauseTitle"), schedule.enabled ? tr("Pause") : tr("Resume")},
                {QStringLiteral("pauseSymbol"), schedule.enabled ? QStringLiteral("pause") : QStringLiteral("play.circle")},
                {QStringLiteral("moreLabel"), tr("More for %1").arg(schedule.name)}});
        rows.append(QVariantMap{{QStringLiteral("serverID"), uuidText(server.id)},
                                {QStringLiteral("serverName"), server.name},
                                {QStringLiteral("schedules"), schedules}});
    }
    return rows;
}

void SchedulesListModel::refresh()
{
    if (!m_app)
        return;
    QVariantList rows = rowsOf(*m_app);
    // Unchanged rows are not announced, which spares the view from rebuilding its list each time
    // the watcher fires.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT changed();
}

// Finds the schedule as it is listed now, not as it was when the row was built. None when the app,
// the connection or the schedule is gone, and the actions then do nothing. The result is a copy,
// so it outlives the next reading of the lists.
std::optional<SchedulesListModel::Target> SchedulesListModel::target(const QString &serverID, const QString &scheduleID) const
{
    if (!m_app)
        return std::nullopt;
    const QUuid id(serverID);
    const auto found = m_app->connections().constFind(id);
    if (found == m_app->connections().constEnd() || !*found)
        return std::nullopt;
    const auto server = m_app->store().server(id);
    for (const ScheduleInfo &schedule : (*found)->schedules())
        if (schedule.id == scheduleID)
            return Target{id, server ? server->name : QString(), schedule};
    return std::nullopt;
}

void SchedulesListModel::runNow(const QString &serverID, const QString &scheduleID)
{
    const auto t = target(serverID, scheduleID);
    if (!t)
        return;
    // The app and the connection may both go away during the request, so the task holds guarded
    // pointers to them and its own copy of the target.
    QPointer<AppModel> app(m_app);
    QPointer<ServerConnection> connection(&m_app->connection(t->serverID));
    startTask("running a schedule now", [app, connection, t = *t](TaskHandle) -> QCoro::Task<void> {
        const auto chat = co_await ScheduleActions::runNowShowing(connection, t.schedule);
        // With no chat named, the user's current selection stays.
        if (app && chat)
            app->setSelection(SessionSelection{t.serverID, *chat});
    });
}

void SchedulesListModel::togglePaused(const QString &serverID, const QString &scheduleID)
{
    const auto t = target(serverID, scheduleID);
    if (!t)
        return;
    QPointer<ServerConnection> connection(&m_app->connection(t->serverID));
    startTask("pausing or resuming a schedule", [connection, t = *t](TaskHandle) -> QCoro::Task<void> {
        try {
            // The wanted state is the opposite of the one copied at the click, so a list update in
            // the meantime does not flip the request.
            co_await ScheduleActions::setEnabled(connection, t.schedule.id, !t.schedule.enabled);
        } catch (const std::exception &error) {
            // The row changes only through the listed schedules; nothing tells of the failure.
            qCInfo(lcConnections, "pausing or resuming a schedule failed: %s", error.what());
        }
    });
}

void SchedulesListModel::edit(const QString &serverID, const QString &scheduleID)
{
    const auto t = target(serverID, scheduleID);
    if (!t)
        return;
    // Must come before m_editingServer is set, since closing an open editor clears it.
    closeEditor();
    ServerConnection *connection = &m_app->connection(t->serverID);
    m_editingServer = t->serverID;
    // A schedule tied to a chat is that chat's repeat and gets the repeat editor; the others get
    // the full schedule editor. Either one closes through its `dismissed` signal.
    if (t->schedule.chatId) {
        m_repeatEditor = new RepeatEditor(t->schedule, connection, this);
        connect(m_repeatEditor, &RepeatEditor::dismissed, this, &SchedulesListModel::closeEditor);
    } else {
        m_scheduleEditor = new ScheduleEditor(t->schedule, t->serverName, connection, this);
        connect(m_scheduleEditor, &ScheduleEditor::dismissed, this, &SchedulesListModel::closeEditor);
    }
    Q_EMIT editorChanged();
}

QString SchedulesListModel::editingServerID() const
{
    // A null id becomes an empty string, so views can test it for "no editor open".
    return m_editingServer.isNull() ? QString() : uuidText(m_editingServer);
}

// Also runs as the slot of the editor's own `dismissed`. ScheduleEditor still uses its members
// after emitting that, so deletion waits for the event loop.
void SchedulesListModel::closeEditor()
{
    if (!m_repeatEditor && !m_scheduleEditor)
        return;
    if (m_repeatEditor)
        m_repeatEditor->deleteLater();
    if (m_scheduleEditor)
        m_scheduleEditor->deleteLater();
    // Cleared before the signal, so views that read the properties in response no longer get the
    // closing editor.
    m_repeatEditor = nullptr;
    m_scheduleEditor = nullptr;
    m_editingServer = QUuid();
    Q_EMIT editorChanged();
}

void SchedulesListModel::askDelete(const QString &serverID, const QString &scheduleID)
{
    // Keeps a copy, so the question's wording stays the same if the lists change while it is open.
    // A schedule that is no longer found leaves nothing pending.
    m_deleting = target(serverID, scheduleID);
    Q_EMIT deletingChanged();
}

QString SchedulesListModel::deleteTitle() const
{
    return tr("Delete %1?").arg(m_deleting ? m_deleting->schedule.name : tr("this schedule"));
}

QString SchedulesListModel::deleteMessage() const
{
    return tr("Its past runs stay as chats on %1.").arg(m_deleting ? m_deleting->serverName : tr("the server"));
}

void SchedulesListModel::confirmDelete()
{
    if (!m_deleting || !m_app) {
        cancelDelete();
        return;
    }
    // Copied out before the reset, which closes the question at once and makes a second
    // confirmation find nothing to delete.
    const Target t = *m_deleting;
    m_deleting.reset();
    Q_EMIT deletingChanged();
    QPointer<ServerConnection> connection(&m_app->connection(t.serverID));
    startTask("deleting a schedule", [connection, t](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await ScheduleActions::remove(connection, t.schedule.id);
        } catch (const std::exception &error) {
            // The row stays until the listed schedules change; nothing tells of the failure.
            qCInfo(lcConnections, "deleting a schedule failed: %s", error.what());
        }
    });
}

// Emits only if a deletion was pending, so repeated calls are harmless.
void SchedulesListModel::cancelDelete()
{
    if (!m_deleting)
        return;
    m_deleting.reset();
    Q_EMIT deletingChanged();
}
