/*
 * Builds the archive list afresh at each read from the archived chats of the server connections
 * and keeps no copy of them. Once QML completes the element, it finds the app and turns the
 * store's and the connections' signals into one changed(), which refreshes every property. load()
 * starts the requests but doesn't read their results; the rows follow archivedChanged. Restoring
 * and deleting are only raised on the host.
 */
#include "chat/panes/views/ArchivedChatsModel.h"

#include "app/model/AppModel.h"
#include "chat/screens/SessionAction.h"
#include "chat/screens/SessionActionHost.h"
#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "connection/ConnectionChats.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QLocale>

namespace {
QString archivedTitle(const SessionInfo &chat)
{
    return chat.title && !chat.title->isEmpty() ? *chat.title : QObject::tr("New chat");
}
} // namespace

ArchivedChatsModel::ArchivedChatsModel(QObject *parent) : QObject(parent) {}

// Until this runs m_app is null, so sections() is empty and load() does nothing.
void ArchivedChatsModel::componentComplete()
{
    m_app = EngineApp::of(this);
    watch();
    Q_EMIT changed();
}

// Drops all connections before making them again, so repeated calls never double a signal and
// newly added servers are covered.
void ArchivedChatsModel::watch()
{
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    if (!m_app)
        return;
    auto changedNow = [this] { Q_EMIT changed(); };
    // This slot disconnects itself through watch(). Qt keeps the running functor alive until it
    // returns, so changedNow can still be called.
    m_watches << connect(&m_app->store(), &ServerStore::serversChanged, this, [this, changedNow] {
        watch();
        changedNow();
    });
    for (const auto &server : m_app->store().servers())
        m_watches << connect(&m_app->connection(server.id), &ServerConnection::archivedChanged, this, changedNow);
}

void ArchivedChatsModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT changed();
}

bool ArchivedChatsModel::matches(const QString &title) const
{
    // As typed, not trimmed: a blank finds titles with a blank.
    return m_search.isEmpty() || title.contains(m_search, Qt::CaseInsensitive);
}

QVariantList ArchivedChatsModel::sections() const
{
    QVariantList out;
    if (!m_app)
        return out;
    for (const auto &server : m_app->store().servers()) {
        QVariantList rows;
        for (const auto &chat : m_app->connection(server.id).archived()) {
            const QString title = archivedTitle(chat);
            if (!matches(title))
                continue;
            QString archived;
            if (chat.archivedAt)
                archived =
                    tr("Archived %1").arg(QLocale().toString(chat.archivedAt->toQDateTime().toLocalTime(), QLocale::ShortFormat));
            rows << QVariantMap{{"id", chat.id}, {"title", title}, {"archived", archived}};
        }
        // A server with no matching chat gets no section, which is why empty() can simply test the
        // whole list.
        if (!rows.isEmpty())
            out << QVariantMap{{"serverID", uuidText(server.id)}, {"name", server.name}, {"rows", rows}};
    }
    return out;
}

bool ArchivedChatsModel::empty() const
{
    return sections().isEmpty();
}

QString ArchivedChatsModel::emptyTitle() const
{
    return m_search.isEmpty() ? tr("No Archived Chats") : tr("No Matches");
}

QString ArchivedChatsModel::emptyDescription() const
{
    if (!m_search.isEmpty())
        return tr("No archived chat's title has “%1”.").arg(m_search);
    return tr("Archive a chat from its menu to take it out of the list. It stays here until you restore or delete it.");
}

void ArchivedChatsModel::load()
{
    if (!m_app)
        return;
    // A new load replaces the earlier one, so requests don't pile up when it is called repeatedly.
    for (auto &handle : m_loads)
        handle.cancel();
    m_loads.clear();
    for (const auto &server : m_app->store().servers()) {
        // The connection may be gone by the time the task body runs, so the task holds a guarded
        // pointer and checks it first. The name is copied for the log line.
        QPointer<ServerConnection> connection(&m_app->connection(server.id));
        const QString name = server.name;
        // Every server at once, each under its deadline, so one slow server holds up no other.
        m_loads << startTask("listing a server's archived chats", [connection, name](TaskHandle handle) -> QCoro::Task<void> {
            if (!connection)
                co_return;
            // Catching here keeps a failure within this server's task; the others go on.
            try {
                co_await withDeadline(seconds(listDeadline), connection->connectionChats().listArchived(), handle);
            } catch (const std::exception &error) {
                qCInfo(lcDaemon, "archived chats of %s not listed: %s", qUtf8Printable(name), qUtf8Printable(errorText(error)));
            }
        });
    }
}

void ArchivedChatsModel::open(const QString &serverID, const QString &chatID)
{
    if (m_app)
        m_app->setSelection(SessionSelection{QUuid(serverID), chatID});
}

void ArchivedChatsModel::restore(const QString &serverID, const QString &chatID, SessionActionHost *host)
{
    if (host)
        host->raise(SessionActions::Restore{SessionSelection{QUuid(serverID), chatID}});
}

void ArchivedChatsModel::remove(const QString &serverID, const QString &chatID, SessionActionHost *host)
{
    if (!host || !m_app)
        return;
    const QUuid server(serverID);
    // Stays in use when the chat is no longer in the archived list, so the delete action always
    // carries a title.
    QString title = tr("New chat");
    for (const auto &chat : m_app->connection(server).archived())
        if (chat.id == chatID)
            title = archivedTitle(chat);
    // The server may have left the store meanwhile; its name is then empty and the action is still
    // raised.
    const auto record = m_app->store().server(server);
    host->raise(SessionActions::Delete{SessionSelection{server, chatID}, title, record ? record->name : QString()});
}
