/*
 * Builds and runs the menu for one selected browser entry, known by a server id and an item id.
 * entries() works the items out from the app's present state on each call and keeps no list;
 * trigger() calls it again to see that an action is still offered before running it.
 * entriesChanged() notifies for all the properties: the setters emit it, and rewatch() passes on
 * the changes of the item store and the chats' openings to it.
 */
#include "app/sidebar/BrowserMenu.h"

#include "app/model/AppModel.h"
#include "app/model/BrowserRouteSources.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserDiagnostics.h"
#include "browser/BrowserItemStore.h"
#include "browser/DefaultBrowser.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Json.h"
#include "core/TaskHandle.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace {

QString browserMenuText(const char *text)
{
    return QCoreApplication::translate("BrowserMenu", text);
}

// Only web addresses leave the app.
bool leavesTheApp(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

BrowserMenu::BrowserMenu(QObject *parent) : QObject(parent) {}

void BrowserMenu::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    m_app = app;
    // Moves the watch to the new app before the view is told, so no change after its reading is
    // missed.
    rewatch();
    Q_EMIT entriesChanged();
}

QString BrowserMenu::serverId() const
{
    return m_selection.serverID.isNull() ? QString() : uuidText(m_selection.serverID);
}

void BrowserMenu::setServerId(const QString &id)
{
    // Text that is no UUID becomes the null id, the same as no selection. Going from one
    // unreadable text to another therefore emits nothing.
    const QUuid parsed = parseUuid(id).value_or(QUuid());
    if (parsed == m_selection.serverID)
        return;
    m_selection.serverID = parsed;
    Q_EMIT entriesChanged();
}

QString BrowserMenu::itemId() const
{
    return m_selection.itemID.isNull() ? QString() : uuidText(m_selection.itemID);
}

void BrowserMenu::setItemId(const QString &id)
{
    const QUuid parsed = parseUuid(id).value_or(QUuid());
    if (parsed == m_selection.itemID)
        return;
    m_selection.itemID = parsed;
    Q_EMIT entriesChanged();
}

// Drops the links to the former app before making new ones, so its changes no longer refresh this
// menu. With no app the list of links stays empty.
void BrowserMenu::rewatch()
{
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    if (!m_app)
        return;
    m_links << connect(&m_app->browserItems(), &BrowserItemStore::itemsChanged, this, &BrowserMenu::entriesChanged);
    m_links << connect(&m_app->chatOpenings(), &ChatOpenings::panesChanged, this, &BrowserMenu::entriesChanged);
    m_links << connect(&m_app->chatOpenings(), &ChatOpenings::movedChanged, this, &BrowserMenu::entriesChanged);
}

QList<MenuEntry> BrowserMenu::entries() const
{
    if (!m_app)
        return {};
    QList<MenuEntry> out;
    // Empty when the entry is gone or none is selected; the tests below then leave only the
    // divider and "Close Page". The item's url is read only once isWeb() has said yes.
    const auto item = m_app->browserItems().item(m_selection.itemID);
    if (item && item->kind.isWeb()) {
        if (leavesTheApp(*item->kind.url))
            out << MenuEntry::button(QStringLiteral("openInBrowser"),
                                     browserMenuText("Open in %1").arg(browser::defaultBrowserName()), QStringLiteral("safari"));
        out << MenuEntry::button(QStringLiteral("copyDiagnostics"), browserMenuText("Copy Diagnostics"),
                                 QStringLiteral("stethoscope"));
    }
    // Only a server document or a server-local page, still held by a chat, moves to its server.
    const bool serverBound = item && (!item->kind.isWeb() || browser::localPort(*item->kind.url).has_value());
    // The chat is looked up by server and item together, so both ids of the selection must be set
    // for the item to appear.
    if (serverBound && m_app->liveChatOfOpening(ChatOpening::browser(m_selection.serverID, m_selection.itemID), std::nullopt))
        out << MenuEntry::button(QStringLiteral("moveToServer"), browserMenuText("Move to Server"),
                                 QStringLiteral("arrow.up.forward.square"));
    out << MenuEntry::divider();
    out << MenuEntry::button(QStringLiteral("close"), browserMenuText("Close Page"), QStringLiteral("xmark"));
    return out;
}

QString BrowserMenu::diagnosticsText() const
{
    return m_app ? diagnostics(*m_app, m_selection.itemID) : QString();
}

QString BrowserMenu::diagnostics(AppModel &app, const QUuid &itemID)
{
    // The sources are made for each report, so the text tells the app's state at the moment of
    // copying.
    const BrowserRoute::Sources sources = browserRouteSources(app);
    return BrowserDiagnostics::shared().report(itemID, sources, QSysInfo::prettyProductName());
}

void BrowserMenu::trigger(const QString &action)
{
    // A menu can stay open while its entry changes. Checking against a fresh list refuses an
    // action that was offered when the menu opened but is not now, and any unknown word.
    if (!m_app || !MenuEntry::actions(entries()).contains(action))
        return;
    // Can still be empty here, since "close" is offered for an entry that is gone; each use below
    // checks it.
    const auto item = m_app->browserItems().item(m_selection.itemID);
    if (action == QLatin1String("openInBrowser")) {
        if (!item || !item->kind.isWeb())
            return;
        // A copy, because the task below may run after the entry has been closed.
        const QUrl url = *item->kind.url;
        if (!browser::localPort(url)) {
            // The hook may be unset, and then nothing opens.
            if (m_app->systemBrowser)
                m_app->systemBrowser(url);
            return;
        }
        // A page of the server's own reaches the desktop's browser through a forward.
        QPointer<AppModel> app(m_app);
        // The server id is captured by value, so selecting another row before the task runs does
        // not send the page through another server. The app is held weakly and checked when the
        // task starts.
        startTask("opening a page in the browser", [app, url, serverID = m_selection.serverID](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await app->openLink(url, serverID);
        });
    } else if (action == QLatin1String("moveToServer")) {
        m_app->moveOpeningToServer(ChatOpening::browser(m_selection.serverID, m_selection.itemID));
    } else if (action == QLatin1String("close")) {
        if (item)
            m_app->closeBrowserPage(m_selection.itemID, true);
    }
}
