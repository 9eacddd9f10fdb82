/*
 * Carries out the user's requests to open, show and close chats, terminals, files views, browser
 * pages and forwards. A request without a server is given one by serverFor, then the item is made
 * in its store or on the server, and the app model's selections are set so that the window shows
 * it. Closing goes the other way: selection, pane opening, then the stored item. The class keeps
 * no state but the app model, and its coroutines hold that weakly, because it may go while they
 * wait.
 */
#include "app/model/NewThings.h"

#include "app/model/BrowserRouteSources.h"
#include "app/model/OpeningsSync.h"
#include "browser/BrowserDocuments.h"
#include "browser/BrowserItemStore.h"
#include "browser/BrowserRoute.h"
#include "chat/panes/ChatOpenings.h"
#include "chat/session/ChatDefaults.h"
#include "chat/session/SessionModel.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardPageCheck.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "terminal/TerminalModel.h"
#include "terminal/TerminalSizes.h"

#include <QCoreApplication>
#include <QPointer>

NewThings::NewThings(AppModel &app) : m_app(app) {}

// The first match wins: the given server, the current one, the last new chat's if asked for, then
// the first in the store. With servers A and B, none given or current and the last chat on B, a
// chat goes to B but a files view to A. Empty when nothing matches and no server is saved.
std::optional<Server> NewThings::serverFor(const std::optional<Server> &given, bool lastNewChatToo) const
{
    if (given)
        return given;
    if (auto current = m_app.currentServer())
        return current;
    if (lastNewChatToo)
        if (auto last = m_app.store().server(ChatDefaults::lastServer(Defaults::shared())))
            return last;
    const auto &servers = m_app.store().servers();
    if (servers.isEmpty())
        return std::nullopt;
    return servers.first();
}

void NewThings::startNew(AppModel::NewThing thing)
{
    const auto &servers = m_app.store().servers();
    if (servers.isEmpty())
        return;
    if (servers.size() == 1) {
        create(thing, servers.first());
        return;
    }
    // What to make is recorded before the chooser is raised, so the chooser can already read it
    // when it appears.
    m_app.setChoosingServerFor(thing);
    m_app.setChoosingChatServer(true);
}

void NewThings::create(AppModel::NewThing thing, const Server &server)
{
    switch (thing) {
    case AppModel::NewThing::chat:
        newChat(server);
        break;
    case AppModel::NewThing::terminal: {
        // The task may outlive the app model and the caller's server reference, so it holds the
        // first weakly and a copy of the second.
        QPointer<AppModel> app(&m_app);
        startTask("opening a terminal", [app, server](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await app->newTerminal(server);
        });
        break;
    }
    case AppModel::NewThing::files:
        newFilesView(server);
        break;
    }
}

void NewThings::newChat(const std::optional<Server> &given)
{
    const auto server = serverFor(given, true);
    if (!server)
        return;
    SessionModel *previous = m_app.draft();
    // A draft already on this server is kept as it is and only shown again. A draft whose
    // connection has gone counts as being on another server and is replaced.
    const bool sameServer = previous && previous->connection && previous->connection->serverID() == server->id;
    if (!sameServer) {
        ServerConnection &connection = m_app.connection(server->id);
        const auto defaults = ChatDefaults::load(server->id, Defaults::shared());
        auto *draft = new SessionModel(connection.sessionConnection(), defaults, &m_app);
        // The chat settings come from the new server's defaults, but what the user has typed and
        // attached moves over, so changing server loses none of it.
        if (previous) {
            draft->setComposerText(previous->composerText());
            draft->setComposerImages(previous->composerImages());
            draft->setComposerFiles(previous->composerFiles());
            draft->setComposerPastes(previous->composerPastes());
        }
        m_app.setDraft(draft);
        // Preparation runs on its own while the draft is already shown, and the draft may be
        // replaced before the task starts, hence the weak pointer.
        QPointer<SessionModel> prepared(draft);
        startTask("preparing a new chat", [prepared](TaskHandle) -> QCoro::Task<void> {
            if (prepared)
                co_await prepared->prepareDraft();
        });
    }
    m_app.setSelection(std::nullopt);
    m_app.setTerminalSelection(std::nullopt);
    m_app.setFilesSelection(std::nullopt);
    m_app.setForwardSelection(std::nullopt);
    m_app.leaveKeyPages();
    m_app.setSelectedServerID(server->id);
    m_app.setShowingDraft(true);
    m_app.revealServerGroup(server->id);
}

// The server is taken by value, because a reference to the caller's could dangle once the
// coroutine waits.
QCoro::Task<void> NewThings::newTerminal(std::optional<Server> given)
{
    const auto server = serverFor(given, true);
    if (!server)
        co_return;
    QPointer<AppModel> app(&m_app);
    QPointer<ServerConnection> connection(&m_app.connection(server->id));
    const auto grid = TerminalSizes::startingGrid(TerminalSizes::Place::full, Defaults::shared(),
                                                  m_app.chatOpenings().paneWidth());
    std::optional<TerminalInfo> created;
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so that a missing connection is reported the same way as a failed
        // call.
        if (!connection)
            throw CoreError::notConnected();
        created = co_await connection->createTerminal(grid.cols, grid.rows);
    } catch (...) {
        // Kept rather than reported here, because the app may have gone during the wait and has to
        // be checked first.
        failure = std::current_exception();
    }
    if (!app)
        co_return;
    if (failure) {
        app->setTerminalProblem(describeConnectionError(failure, server->name));
        co_return;
    }
    // The window changes only from here on, so a terminal that couldn't be made leaves the draft
    // and the selections as they were.
    if (app->showingDraft())
        app->leaveDraft();
    app->leaveKeyPages();
    app->setSelectedServerID(server->id);
    app->setTerminalSelection(TerminalSelection{server->id, created->id});
    if (auto model = app->connection(server->id).terminalModel(created->id))
        model->setFocusRequested(true);
}

void NewThings::showFilesView(const FilesItem &view)
{
    if (m_app.showingDraft())
        m_app.leaveDraft();
    m_app.leaveKeyPages();
    m_app.setSelectedServerID(view.serverID);
    m_app.setFilesSelection(FilesSelection{view.serverID, view.id});
}

// Adds a view only when the server has none, so showing files repeatedly reuses the first view,
// while newFilesView adds one each time.
FilesItem NewThings::filesViewOf(const QUuid &serverID)
{
    const auto views = m_app.fileItems().items(serverID);
    if (!views.isEmpty())
        return views.first();
    return m_app.fileItems().add(serverID);
}

void NewThings::newFilesView(const std::optional<Server> &given)
{
    const auto server = serverFor(given, false);
    if (!server)
        return;
    showFilesView(m_app.fileItems().add(server->id));
}

void NewThings::showFiles(const std::optional<Server> &given)
{
    const auto server = serverFor(given, false);
    if (!server)
        return;
    showFilesView(filesViewOf(server->id));
}

void NewThings::showInFiles(const QUuid &serverID, const QString &path)
{
    const FilesItem view = filesViewOf(serverID);
    // The sort order is kept only if the right side already shows this server; coming from another
    // location it starts unset.
    const auto sort = view.right.location.isServer(serverID) ? view.right.sort : std::nullopt;
    m_app.fileItems().update(view.id, [&](FilesItem &item) {
        item.right = FilesPlace{FileLocation::server(serverID), path, sort};
    });
    // The fresh id sets each request apart from the last, even when the same view is asked to go
    // to the same path again.
    m_app.setFilesGoTo(FilesGoTo{view.id, QUuid::createUuid(), std::nullopt});
    // Read again because the view above is a copy from before the update and still has the old
    // right side.
    const auto current = m_app.fileItems().item(view.id);
    if (!current)
        return;
    showFilesView(*current);
}

void NewThings::newForward(const std::optional<Server> &given)
{
    const auto server = serverFor(given, false);
    if (!server)
        return;
    m_app.setEditingForward(ForwardEditing::newForward(server->id));
}

QCoro::Task<void> NewThings::openLink(QUrl url, QUuid serverID)
{
    QPointer<AppModel> app(&m_app);
    const QString scheme = url.scheme().toLower();
    // Only web addresses leave the app: never file:, a custom scheme or anything a page made up.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        m_app.setLinkProblem(
            LinkProblem{QUuid::createUuid(), url, serverID,
                        QCoreApplication::translate("AppModel", "Only web addresses (http and https) open in your browser.")});
        co_return;
    }
    try {
        const BrowserRoute::Sources sources = browserRouteSources(m_app);
        // The address to open can differ from the link, as it is worked out for the server the
        // link came from. If no systemBrowser is set, nothing opens.
        const QUrl address = co_await BrowserRoute::systemBrowserAddress(url, serverID, sources);
        if (app && app->systemBrowser)
            app->systemBrowser(address);
    } catch (const BrowserRoute::NeedsVPN &needs) {
        // Caught apart from other errors because its message comes from offMessage, not errorText.
        if (app)
            app->setLinkProblem(LinkProblem{QUuid::createUuid(), url, serverID, needs.offMessage()});
    } catch (const std::exception &error) {
        if (app)
            app->setLinkProblem(LinkProblem{QUuid::createUuid(), url, serverID, errorText(error)});
    }
}

QCoro::Task<void> NewThings::openForward(SavedForward forward, QUrl url)
{
    QPointer<AppModel> app(&m_app);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const auto server = m_app.store().server(forward.serverID);
        // Only web addresses have a page to ask. A problem found is shown instead of opening the
        // browser, and a forward whose server is no longer saved is checked with an empty name.
        const auto problem = co_await ForwardPageCheck::unanswered(url, forward, server ? server->name : QString());
        if (!app)
            co_return;
        if (problem) {
            app->setLinkProblem(LinkProblem{QUuid::createUuid(), url, forward.serverID, *problem});
            co_return;
        }
    }
    if (app->systemBrowser)
        app->systemBrowser(url);
}

BrowserItem NewThings::openBrowserTabBesideChat(const QString &chatID, const QUuid &serverID)
{
    BrowserItem item;
    item.id = QUuid::createUuid();
    item.serverID = serverID;
    item.kind = BrowserItem::Kind::web(QUrl(QStringLiteral("about:blank")));
    item.createdAt = Clock::current().now();
    item.fromChat = chatID;
    auto items = m_app.browserItems().items();
    items << item;
    // The page is stored before the pane gets an opening for it, so the opening's id already leads
    // to an item.
    m_app.browserItems().setItems(items);
    m_app.browserItems().save();
    const ChatOpening opening = ChatOpening::browser(serverID, item.id);
    m_app.chatOpenings().updatePane(serverID, chatID, [&](ChatPane &pane) { pane.add(opening); });
    return item;
}

void NewThings::closeBrowserPage(const QUuid &itemID, bool tellServer)
{
    // Done before the lookup, so that a selection pointing at a page no longer stored is cleared
    // too.
    if (m_app.browserSelection() && m_app.browserSelection()->itemID == itemID)
        m_app.setBrowserSelection(std::nullopt);
    const auto item = m_app.browserItems().item(itemID);
    if (!item)
        return;
    if (tellServer)
        m_app.openingsSync().removeFromServer(item->openingID, item->fromChat, item->serverID);
    m_app.chatOpenings().removeOpening(ChatOpening::browser(item->serverID, itemID));
    // No live web tab and no forward started for pages exist on this side yet: there is no tab to
    // stop and no page forward to release. A document's local copy goes with its page.
    if (!item->kind.isWeb())
        BrowserDocuments::removeCopy(item->serverID, item->kind.path);
    // The item goes last, because the steps above still read its server, chat, opening id and
    // kind.
    m_app.browserItems().remove(itemID);
}

void NewThings::closeFilesView(const QUuid &itemID, bool tellServer)
{
    if (m_app.filesSelection() && m_app.filesSelection()->itemID == itemID)
        m_app.setFilesSelection(std::nullopt);
    // Both steps need the stored view's fields, so they are skipped for an unknown id; the
    // selection and the store are still cleaned up.
    if (const auto view = m_app.fileItems().item(itemID)) {
        m_app.chatOpenings().removeOpening(ChatOpening::files(view->serverID, itemID));
        if (tellServer)
            m_app.openingsSync().removeFromServer(view->openingID, view->fromChat, view->serverID);
    }
    m_app.fileItems().remove(itemID);
}

void NewThings::adoptDraft(SessionModel *model, const QUuid &serverID)
{
    if (!model)
        return;
    // The id is copied first, so nothing below reads the model once the draft has been let go.
    const QString chatID = model->chatID();
    m_app.assignLook(serverID, chatID);
    // If the user has started another draft meanwhile, that one stays, though the window moves to
    // the adopted chat.
    if (m_app.draft() == model)
        m_app.setDraft(nullptr);
    m_app.setShowingDraft(false);
    m_app.setSelection(SessionSelection{serverID, chatID});
    m_app.setSelectedServerID(serverID);
}
