/*
 * Merges the openings a daemon lists into the app's stores of pages and Files views, and publishes
 * local changes back. An item's openingID links the two sides: with it an item is updated or
 * closed, without it the item can be claimed by the merge or registered by an add. sync merges
 * first and adds afterwards, so a local item that matches a listed opening is linked instead of
 * being registered a second time. Requests suspend the task, and the app may go away meanwhile, so
 * code that writes to a store after one checks a QPointer first.
 */
#include "app/model/OpeningsSync.h"

#include "app/model/AppModel.h"
#include "browser/BrowserItemStore.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ConnectionServices.h"
#include "connection/ServerConnection.h"
#include "connection/wire/Opening.h"
#include "files/FilesItemStore.h"
#include "servers/ServerStore.h"

#include <QMap>

#include <algorithm>

namespace {

// Ends an item's add when the task leaves, also on a throw.
class AddingMark {
public:
    // The set holds an id once, however often it is inserted, so two marks for one item would both
    // end when the first one leaves. Callers therefore test the set before making a mark.
    AddingMark(QSet<QUuid> &adding, QUuid id) : m_adding(adding), m_id(id) { m_adding.insert(id); }
    ~AddingMark() { m_adding.remove(m_id); }
    AddingMark(const AddingMark &) = delete;
    AddingMark &operator=(const AddingMark &) = delete;

private:
    QSet<QUuid> &m_adding;
    QUuid m_id;
};

// Gives nothing for an opening that cannot become a page: a web one whose address is not accepted,
// a document without a path, or a Files view. applyPageOpening then changes nothing.
std::optional<BrowserItem::Kind> browserKindOfOpening(const Opening &opening)
{
    switch (opening.kind) {
    case Opening::Kind::web:
        if (const auto address = OpeningsSync::acceptedAddress(opening.url))
            return BrowserItem::Kind::web(*address);
        return std::nullopt;
    case Opening::Kind::document:
        if (opening.path)
            return BrowserItem::Kind::document(*opening.path);
        return std::nullopt;
    case Opening::Kind::files:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

OpeningsSync::OpeningsSync(AppModel &app) : m_app(app) {}

std::optional<QUrl> OpeningsSync::acceptedAddress(const std::optional<QString> &url)
{
    if (!url || url->isEmpty())
        return std::nullopt;
    // StrictMode refuses malformed text instead of repairing it. An http or https address also
    // needs a host, so "http:" alone gives nothing, and neither does a "file:" address.
    // about:blank has no host and is compared as a whole.
    const QUrl address(*url, QUrl::StrictMode);
    if (!address.isValid())
        return std::nullopt;
    const QString scheme = address.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !address.host().isEmpty())
        return address;
    if (address == QUrl(QStringLiteral("about:blank")))
        return address;
    return std::nullopt;
}

QString OpeningsSync::serverName(const QUuid &serverID) const
{
    const auto server = m_app.store().server(serverID);
    return server ? server->name : QStringLiteral("The server");
}

QCoro::Task<void> OpeningsSync::sync(QUuid serverID)
{
    QPointer<AppModel> app(&m_app);
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    const QString name = serverName(serverID);
    // Only a definite false stops here. While support is not yet known the request goes out, and
    // its outcome is how the connection learns.
    if (connection->openingsSupported() == false) {
        qCInfo(lcOpenings, "openings: %s's daemon has none (before 0.6.11)", qUtf8Printable(name));
        co_return;
    }
    OpeningList list;
    try {
        list = co_await connection->openingsRequest<OpeningList>(QStringLiteral("openings.list"), OpeningParams::All{});
    } catch (const std::exception &error) {
        qCCritical(lcOpenings, "openings: listing %s's failed: %s", qUtf8Printable(name), qUtf8Printable(errorText(error)));
        // A failed listing must not go on as an empty list: refresh closes the linked items that a
        // list does not name, so every linked page and view of a chat would be closed.
        co_return;
    }
    // The app may have been destroyed during the request; m_app must not be touched before this
    // check.
    if (!app)
        co_return;
    QMap<QString, int> kinds;
    QMap<QString, QList<Opening>> byChat;
    for (const auto &opening : list.openings) {
        ++kinds[Opening::kindText(opening.kind)];
        // An opening without a session is counted for the log line but belongs to no chat, so it
        // is not merged.
        if (opening.sessionId)
            byChat[*opening.sessionId] << opening;
    }
    QStringList pieces;
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        pieces << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    // The pieces are sorted as text, so a count of 10 comes before a count of 2.
    std::sort(pieces.begin(), pieces.end());
    qCInfo(lcOpenings, "openings: %s has %lld (%s) in %lld chats", qUtf8Printable(name), qlonglong(list.openings.size()),
           qUtf8Printable(pieces.join(QStringLiteral(", "))), qlonglong(byChat.size()));

    // Chats known only from local items are included too. Such a chat gets an empty list from
    // byChat.value, and refresh then closes its linked items; without this, items whose last
    // opening was removed elsewhere would stay.
    QSet<QString> chats(byChat.keyBegin(), byChat.keyEnd());
    for (const auto &page : m_app.browserItems().items(serverID))
        if (page.fromChat)
            chats.insert(*page.fromChat);
    for (const auto &view : m_app.fileItems().items(serverID))
        if (view.fromChat)
            chats.insert(*view.fromChat);
    for (const auto &chat : chats)
        refresh(byChat.value(chat), chat, serverID);

    // The ids are collected before the first add because each add suspends, and the store can
    // change in between. Items linked by the merge above already have an openingID and drop out
    // here.
    QList<QUuid> pages;
    for (const auto &page : m_app.browserItems().items(serverID))
        if (page.fromChat && !page.openingID)
            pages << page.id;
    for (const auto &id : pages) {
        if (!app)
            co_return;
        co_await app->openingsSync().addPage(id);
    }
    if (!app)
        co_return;
    // Gathered only after the pages' adds have finished, so views linked or closed during those
    // requests are seen as they are now.
    QList<QUuid> views;
    for (const auto &view : app->fileItems().items(serverID))
        if (view.fromChat && !view.openingID)
            views << view.id;
    for (const auto &id : views) {
        if (!app)
            co_return;
        co_await app->openingsSync().addFilesView(id);
    }
}

void OpeningsSync::refresh(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &serverID)
{
    refresh(list.openings, chatID, serverID);
}

// Applies the openings first and closes afterwards. Without a chat id nothing happens; otherwise
// the comparisons with fromChat below would match items that belong to no chat.
void OpeningsSync::refresh(const QList<Opening> &openings, const std::optional<QString> &chatID, const QUuid &serverID)
{
    if (!chatID)
        return;
    // Holds every id in the list, including openings the apply methods ignore. A page linked to an
    // opening whose address is not accepted therefore stays open.
    QSet<QString> listed;
    for (const auto &opening : openings)
        listed.insert(opening.id);
    QList<Opening> ordered = openings;
    // New items are appended in the order they are applied, so sorting by position gives them the
    // daemon's order. The sort is stable: A at 2, B at 1 and C at 1 become B, C, A.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Opening &a, const Opening &b) { return a.position < b.position; });
    for (const auto &opening : ordered) {
        if (opening.kind == Opening::Kind::files)
            applyFilesOpening(opening, *chatID, serverID);
        else
            applyPageOpening(opening, *chatID, serverID);
    }
    // Unlinked items stay, since their add may still be out or may have failed. Closing them here
    // would lose something just opened on this device.
    for (const auto &page : m_app.browserItems().items(serverID))
        if (page.fromChat == chatID && page.openingID && !listed.contains(*page.openingID))
            m_app.closeBrowserPage(page.id, false);
    for (const auto &view : m_app.fileItems().items(serverID))
        if (view.fromChat == chatID && view.openingID && !listed.contains(*view.openingID))
            m_app.closeFilesView(view.id, false);
}

// Tries three steps in order: update the page already linked to this opening, claim an unlinked
// page of the chat with the same kind, or create a new one. The linked page has to be looked for
// first, or an unlinked page with the same address could take the same id.
void OpeningsSync::applyPageOpening(const Opening &opening, const QString &chatID, const QUuid &serverID)
{
    const auto kind = browserKindOfOpening(opening);
    if (!kind)
        return;
    QList<BrowserItem> pages;
    for (const auto &page : m_app.browserItems().items(serverID))
        if (page.fromChat == chatID)
            pages << page;
    for (const auto &page : pages) {
        if (page.openingID != opening.id)
            continue;
        // The app has no live page of its own to keep on screen: a linked page follows the daemon.
        if (page.kind != *kind || (opening.title && page.pageTitle != opening.title)) {
            // The change is made in a copy of the whole list, which is then set and saved. An
            // opening without a title leaves the page's present title alone.
            auto items = m_app.browserItems().items();
            for (auto &item : items)
                if (item.id == page.id) {
                    item.kind = *kind;
                    if (opening.title)
                        item.pageTitle = opening.title;
                }
            m_app.browserItems().setItems(items);
            m_app.browserItems().save();
        }
        return;
    }
    // This covers a page opened here whose add is still waiting for its answer when a changed list
    // arrives: the page is claimed instead of shown twice, and addPage later finds it linked and
    // leaves the id alone.
    for (const auto &page : pages)
        if (!page.openingID && page.kind == *kind) {
            m_app.browserItems().setOpeningID(opening.id, page.id);
            return;
        }
    BrowserItem page;
    page.id = QUuid::createUuid();
    page.serverID = serverID;
    page.kind = *kind;
    page.createdAt = Clock::current().now();
    page.fromChat = chatID;
    auto items = m_app.browserItems().items();
    items << page;
    m_app.browserItems().setItems(items);
    m_app.browserItems().save();
    m_app.browserItems().setOpeningID(opening.id, page.id);
    if (opening.title) {
        // The list is read again because setOpeningID has changed the store since the copy above;
        // setting the older copy would drop the new link.
        items = m_app.browserItems().items();
        for (auto &item : items)
            if (item.id == page.id)
                item.pageTitle = opening.title;
        m_app.browserItems().setItems(items);
        m_app.browserItems().save();
    }
}

void OpeningsSync::applyFilesOpening(const Opening &opening, const QString &chatID, const QUuid &serverID)
{
    if (!opening.path)
        return;
    QList<FilesItem> views;
    for (const auto &view : m_app.fileItems().items(serverID))
        if (view.fromChat == chatID)
            views << view;
    for (const auto &view : views)
        if (view.openingID == opening.id)
            return; // a linked view keeps its panes
    // Any unlinked view of the chat is claimed, whatever its path, unlike pages, which must match
    // in kind. With two openings and one unlinked view, the first in position order claims it and
    // the second gets a new view.
    for (const auto &view : views)
        if (!view.openingID) {
            m_app.fileItems().setOpeningID(view.id, opening.id);
            return;
        }
    const FilesItem view = m_app.fileItems().add(serverID);
    m_app.fileItems().setFromChat(view.id, chatID);
    m_app.fileItems().setOpeningID(view.id, opening.id);
    const QString path = *opening.path;
    // The opening's path goes to the right pane, the same pane addFilesView reads when it
    // publishes a view.
    m_app.fileItems().update(view.id, [&](FilesItem &item) {
        item.right = FilesPlace{FileLocation::server(serverID), path, std::nullopt};
    });
}

QCoro::Task<void> OpeningsSync::addPage(QUuid itemID)
{
    QPointer<AppModel> app(&m_app);
    const auto page = m_app.browserItems().item(itemID);
    // Only an unlinked page of a chat with no add under way goes on. Nothing suspends between this
    // test and the mark below, so two calls on one thread cannot both pass.
    if (!page || page->openingID || !page->fromChat || m_adding.contains(itemID))
        co_return;
    QPointer<ServerConnection> connection(&m_app.connection(page->serverID));
    if (connection->openingsSupported() == false)
        co_return;
    OpeningParams::Add params;
    params.sessionId = page->fromChat;
    if (page->kind.isWeb()) {
        // A blank page is not registered yet; updatePage calls this method again when the page
        // gets an address.
        if (*page->kind.url == QUrl(QStringLiteral("about:blank")))
            co_return;
        params.kind = Opening::Kind::web;
        params.url = page->kind.url->toString(QUrl::FullyEncoded);
        params.title = page->pageTitle;
    } else {
        params.kind = Opening::Kind::document;
        params.path = page->kind.path;
    }
    AddingMark mark(m_adding, itemID);
    try {
        const OpeningReply reply = co_await connection->openingsRequest<OpeningReply>(QStringLiteral("openings.add"), params);
        if (!app)
            co_return;
        // The item is read again because it may have been closed, or linked by a merge, while the
        // request was out. An id set meanwhile is kept.
        const auto now = app->browserItems().item(itemID);
        if (now && !now->openingID)
            app->browserItems().setOpeningID(reply.opening.id, itemID);
    } catch (const std::exception &error) {
        qCInfo(lcOpenings, "openings.add of a page failed: %s", qUtf8Printable(errorText(error)));
    }
}

QCoro::Task<void> OpeningsSync::addFilesView(QUuid itemID)
{
    QPointer<AppModel> app(&m_app);
    const auto view = m_app.fileItems().item(itemID);
    // A view without a path in its right pane has nothing to publish and stays unlinked; a later
    // sync tries it again.
    if (!view || view->openingID || !view->fromChat || !view->right.path || m_adding.contains(itemID))
        co_return;
    QPointer<ServerConnection> connection(&m_app.connection(view->serverID));
    if (connection->openingsSupported() == false)
        co_return;
    OpeningParams::Add params;
    params.sessionId = view->fromChat;
    params.kind = Opening::Kind::files;
    params.path = view->right.path;
    AddingMark mark(m_adding, itemID);
    try {
        const OpeningReply reply = co_await connection->openingsRequest<OpeningReply>(QStringLiteral("openings.add"), params);
        if (!app)
            co_return;
        const auto now = app->fileItems().item(itemID);
        if (now && !now->openingID)
            app->fileItems().setOpeningID(itemID, reply.opening.id);
    } catch (const std::exception &error) {
        qCInfo(lcOpenings, "openings.add of a Files view failed: %s", qUtf8Printable(errorText(error)));
    }
}

QCoro::Task<void> OpeningsSync::updatePage(QUuid itemID, QUrl address, std::optional<QString> title)
{
    const auto page = m_app.browserItems().item(itemID);
    if (!page || !page->fromChat)
        co_return;
    // The add takes address and title from the stored page, not from this method's arguments, so
    // the store must hold the new address before the call.
    if (!page->openingID) {
        co_await addPage(itemID);
        co_return;
    }
    QPointer<ServerConnection> connection(&m_app.connection(page->serverID));
    // Stricter than in addPage: support must be known to be there, since an update makes sense
    // only for an opening the daemon already keeps.
    if (connection->openingsSupported() != true)
        co_return;
    OpeningParams::Update params;
    params.sessionId = page->fromChat;
    params.id = *page->openingID;
    params.url = address.toString(QUrl::FullyEncoded);
    params.title = title;
    try {
        co_await connection->openingsRequest<AnyReply>(QStringLiteral("openings.update"), params);
    } catch (const std::exception &error) {
        qCInfo(lcOpenings, "openings.update failed: %s", qUtf8Printable(errorText(error)));
    }
}

void OpeningsSync::moveToServer(QPointer<ServerConnection> connection, const QString &chatID, const QString &openingID,
                                const QUuid &itemID, bool isPage)
{
    QPointer<AppModel> app(&m_app);
    // The ids are copied into the parameters because the task runs on after this call returns,
    // when the caller's references may be gone.
    const OpeningParams::ID params{chatID, openingID};
    startTask("moving an opening to its server", [app, connection, params, itemID, isPage](TaskHandle) -> QCoro::Task<void> {
        if (!connection)
            co_return;
        try {
            const OpeningReply reply = co_await connection->openingsRequest<OpeningReply>(
                QStringLiteral("openings.move_to_server"), params);
            if (!app)
                co_return;
            // The two stores take their arguments in opposite order: opening id first for pages,
            // item id first for Files views.
            if (isPage)
                app->browserItems().setOpeningID(reply.opening.id, itemID);
            else
                app->fileItems().setOpeningID(itemID, reply.opening.id);
        } catch (const std::exception &error) {
            qCInfo(lcOpenings, "openings.move_to_server failed: %s", qUtf8Printable(errorText(error)));
        }
    });
}

void OpeningsSync::removeFromServer(const std::optional<QString> &openingID, const std::optional<QString> &chatID,
                                    const QUuid &serverID)
{
    // An item that was never linked or has no chat is unknown to the daemon under such ids, so
    // there is nothing to remove.
    if (!openingID || !chatID)
        return;
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    if (connection->openingsSupported() != true)
        return;
    const OpeningParams::ID params{chatID, *openingID};
    // The task holds no pointer to the app, since the answer changes nothing in the stores.
    startTask("removing an opening from its server", [connection, params](TaskHandle) -> QCoro::Task<void> {
        if (!connection)
            co_return;
        try {
            co_await connection->openingsRequest<AnyReply>(QStringLiteral("openings.remove"), params);
        } catch (const std::exception &error) {
            qCInfo(lcOpenings, "openings.remove failed: %s", qUtf8Printable(errorText(error)));
        }
    });
}
