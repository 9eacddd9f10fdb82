/*
 * Gives the file models their way into the app model and owns the transfer queue, the
 * administrator documents and the downloads model. Most calls go straight to the app model; the
 * logic here lies in reusing or making a document entry, reducing connection states to three
 * reaches, and tying transfers and SFTP access to this object.
 */
#include "app/model/AppFiles.h"

#include "app/model/AdminPanes.h"
#include "app/model/AppModel.h"
#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "files/AdminDocuments.h"
#include "files/ServerFileAccess.h"
#include "files/ServerFileDownloads.h"
#include "files/TransferQueue.h"

#include <QProcess>

AppFiles::AppFiles(AppModel &app)
    : m_app(app), m_transfers(std::make_unique<TransferQueue>()), m_adminDocuments(std::make_unique<AdminDocuments>())
{
    // The downloads model gets this object through its ServerFileHost side. As the last member
    // declared it is destroyed first, while the queue and the documents still exist.
    m_downloads = std::make_unique<ServerFileDownloads>(static_cast<ServerFileHost &>(*this));
}

// Defined here because the header only forward-declares ServerFileDownloads, and unique_ptr needs
// the full type to delete it.
AppFiles::~AppFiles() = default;

ServerConnection &AppFiles::connection(const QUuid &serverID)
{
    return m_app.connection(serverID);
}

std::optional<Server> AppFiles::server(const QUuid &serverID) const
{
    return m_app.server(serverID);
}

ServerPasswords &AppFiles::passwords()
{
    return m_app.passwords();
}

void AppFiles::adminPaneEntered(QObject *pane, std::function<void(bool)> leave)
{
    m_app.adminPanes().add(pane, std::move(leave));
}

void AppFiles::adminPaneLeft(QObject *pane)
{
    m_app.adminPanes().remove(pane);
}

QUuid AppFiles::openDocumentBeside(const QUuid &serverID, const QString &chatID, const QString &path)
{
    BrowserItemStore &store = m_app.browserItems();
    const BrowserItem::Kind kind = BrowserItem::Kind::document(path);
    std::optional<BrowserItem> item;
    // An entry matches on document path and server, whichever chat it came from; fromChat keeps
    // its old value on reuse. There is no early exit, so of several matches the last one is taken.
    for (const BrowserItem &existing : store.items())
        if (existing.kind == kind && existing.serverID == serverID)
            item = existing;
    if (!item) {
        BrowserItem added;
        added.id = QUuid::createUuid();
        added.serverID = serverID;
        added.kind = kind;
        added.createdAt = Clock::current().now();
        added.fromChat = chatID;
        QList<BrowserItem> items = store.items();
        items << added;
        store.setItems(items);
        // A new entry is stored and saved before the pane gets an opening with its id, so the
        // opening refers to an entry the store already has.
        store.save();
        item = added;
    }
    const ChatOpening opening = ChatOpening::browser(serverID, item->id);
    m_app.chatOpenings().updatePane(serverID, chatID, [&](ChatPane &pane) { pane.add(opening); });
    return item->id;
}

void AppFiles::showInFiles(const QUuid &serverID, const QString &path)
{
    m_app.showInFiles(serverID, path);
}

void AppFiles::openLocalFile(const QString &path)
{
    // The path goes to the desktop's opener as one argument; no shell is involved.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path}))
        qCWarning(lcFiles, "the desktop's opener couldn't be started");
}

ServerFileHost::Reach AppFiles::reach(const QUuid &serverID)
{
    ServerConnection &c = m_app.connection(serverID);
    using Kind = ServerConnection::State::Kind;
    const Kind kind = c.state().kind;
    // A server without a daemon still counts as connected for files.
    if (kind == Kind::connected || kind == Kind::noDaemon)
        return Reach::connected;
    // reconnecting() matters for the remaining states: one that is neither connected nor
    // connecting still gives reconnecting while it is true, and offline otherwise.
    if (kind == Kind::connecting || c.reconnecting())
        return Reach::reconnecting;
    return Reach::offline;
}

std::optional<QString> AppFiles::serverName(const QUuid &serverID)
{
    const auto record = m_app.server(serverID);
    return record ? std::optional<QString>(record->name) : std::nullopt;
}

QCoro::Task<std::shared_ptr<ServerFileAccess>> AppFiles::serverFiles(QUuid serverID)
{
    // The access gets a weak pointer to this object, so holding on to it doesn't keep this object
    // alive.
    return makeSftpAccess(QPointer<FilesApp>(this), serverID);
}

QCoro::Task<void> AppFiles::copy(TransferJob job)
{
    // Replaces whatever app the job came with, so the transfer runs against this object.
    job.app = this;
    co_await runTransfer(std::move(job));
}
