/*
 * Carries out what a reply's file actions ask for by passing them to the app model, an
 * administrator sheet or the openSaved callback. Documents and web pages share openBeside, which
 * finds or creates a browser item and then adds an opening for it to the chat's pane. Without an
 * app model, the calls that need it do nothing, and home() returns none.
 */
#include "chat/reply/views/AppFileHost.h"

#include "app/model/AppFiles.h"
#include "app/model/AppModel.h"
#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "files/views/AdminSheetModel.h"

AppFileHost::AppFileHost(
    AppModel *app, std::function<void(const QUuid &, const std::optional<QString> &, const QString &, const QUrl &)> openSaved)
    : m_app(app), m_openSaved(std::move(openSaved))
{}

std::optional<QString> AppFileHost::home(const QUuid &serverID)
{
    return m_app ? m_app->connection(serverID).home() : std::nullopt;
}

void AppFileHost::openDocumentBeside(const QUuid &serverID, const QString &chatID, const QString &path)
{
    openBeside(serverID, chatID, BrowserItem::Kind::document(path));
}

void AppFileHost::openWebBeside(const QUuid &serverID, const QString &chatID, const QUrl &url)
{
    openBeside(serverID, chatID, BrowserItem::Kind::web(url));
}

void AppFileHost::openBeside(const QUuid &serverID, const QString &chatID, const BrowserItem::Kind &kind)
{
    if (!m_app)
        return;
    BrowserItemStore &store = m_app->browserItems();
    std::optional<BrowserItem> item;
    // An item is reused only when kind, server and chat all match, so opening the same document
    // again from one chat adds no second item, while another chat gets its own. With several
    // matches the last one wins.
    for (const BrowserItem &existing : store.items())
        if (existing.kind == kind && existing.serverID == serverID && existing.fromChat == chatID)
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
        store.save();
        item = added;
    }
    // The opening refers to the item by its id, so a new item is put into the store before the
    // pane gets to name it.
    const ChatOpening opening = ChatOpening::browser(serverID, item->id);
    m_app->chatOpenings().updatePane(serverID, chatID, [&](ChatPane &pane) { pane.add(opening); });
    // Telling the server's daemon about the opening waits for the openings of browser pages.
    qCInfo(lcUi, "a page named in a reply opened beside its chat");
}

void AppFileHost::openAsAdministrator(QObject *sheet, const QUuid &serverID, const QString &chatID, const QString &path)
{
    // The sheet arrives as a plain QObject; the cast gives null for a null pointer or another
    // type, and the request is then dropped.
    auto *admin = qobject_cast<AdminSheetModel *>(sheet);
    if (!m_app || !admin)
        return;
    admin->askReadBeside(path, serverID, chatID, QPointer<FilesApp>(&m_app->files()));
}

void AppFileHost::showFileBesideChat(const QString &folder, const std::optional<QString> &select, const QString &path,
                                     const QString &chatID, const QUuid &serverID)
{
    if (m_app)
        m_app->showFileBesideChat(folder, select, path, chatID, serverID);
}

void AppFileHost::openSaved(const QUuid &serverID, const std::optional<QString> &chatID, const QString &path, const QUrl &file)
{
    // Calling an empty std::function would throw, so a host made without a callback ignores saved
    // copies.
    if (m_openSaved)
        m_openSaved(serverID, chatID, path, file);
}
