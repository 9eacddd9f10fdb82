/*
 * Builds the main menus from the app model and the focused window's values, and runs a command by
 * its id. menus() makes a fresh list on each call; command() searches such a list, and run() uses
 * that lookup as its gate, so apart from the mute choices one enabled flag decides both how an
 * item looks and whether it runs. Work that waits goes into tasks holding weak pointers. The
 * std::function members are hooks, some filled by the constructor; run() skips an empty one or
 * falls back to a built-in action. changed() tells listeners that the menus may differ now.
 */
#include "app/window/VantleCommands.h"

#include "app/model/AppModel.h"
#include "app/model/AppStatus.h"
#include "app/model/DirectUpdates.h"
#include "app/model/NotificationMute.h"
#include "app/window/ConnectionsWatcher.h"
#include "app/window/RecentChatCommands.h"
#include "app/window/ShortcutTable.h"
#include "core/AppInfo.h"
#include "core/Clock.h"
#include "account/SyncService.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/BundledDaemon.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// `keys` may be null for an item without a shortcut. A shortcut that the table lacks also comes
// out empty, so a mistyped one shows no key and raises no error.
MenuCommand item(const char *id, const QString &title, const char *keys, bool enabled)
{
    MenuCommand c;
    c.id = QString::fromLatin1(id);
    c.title = title;
    c.shortcut = keys ? ShortcutTable::sequenceOrEmpty(QString::fromUtf8(keys)) : QString();
    c.enabled = enabled;
    return c;
}

// Searches depth first and returns a pointer into `items`, valid only while that list lives
// unchanged. Dividers and section headings are passed over. A submenu can be found by its own id
// as well as through its items: "find" gives the submenu, "find.next" the item inside it.
const MenuCommand *find(const QList<MenuCommand> &items, const QString &id)
{
    for (const auto &c : items) {
        if ((c.kind == MenuCommand::Kind::command || c.kind == MenuCommand::Kind::submenu) && c.id == id)
            return &c;
        if (c.kind == MenuCommand::Kind::submenu)
            if (const MenuCommand *inner = find(c.items, id))
                return inner;
    }
    return nullptr;
}

const PaneLayout layouts[] = {PaneLayout::chatOnly, PaneLayout::half, PaneLayout::paneOnly};

// Paired by position with muteChoiceIDs: the choice at index 1, morning, is run by "mute.morning".
// The loops take their length from this array, so a new choice needs an id at the same place.
const NotificationMute::Choice muteChoices[] = {NotificationMute::Choice::hour, NotificationMute::Choice::morning,
                                                NotificationMute::Choice::indefinitely};
const char *const muteChoiceIDs[] = {"mute.hour", "mute.morning", "mute.indefinitely"};

// A forced update-notice check in the words of the menu command.
QCoro::Task<UpdateCheckOutcome> checkNowOf(QPointer<AppStatus> status)
{
    // The status comes in by value, so the coroutine keeps its own weak pointer after the calling
    // lambda has returned.
    if (!status)
        co_return UpdateCheckOutcome::couldNotCheck();
    const AppStatus::CheckOutcome outcome = co_await status->checkNow();
    switch (outcome.kind) {
    case AppStatus::CheckOutcome::Kind::failed:
        break;
    case AppStatus::CheckOutcome::Kind::upToDate:
        co_return UpdateCheckOutcome::upToDate();
    case AppStatus::CheckOutcome::Kind::offered:
        co_return UpdateCheckOutcome::update(outcome.links);
    }
    co_return UpdateCheckOutcome::couldNotCheck();
}

} // namespace

QList<MenuCommand> VantleCommands::muteMenuItems(const NotificationMute &mute, const Date &now)
{
    QList<MenuCommand> items;
    // While a mute is active the menu holds just its label and Unmute; the choices return once
    // active() gives nothing for `now`.
    if (const auto end = mute.active(now)) {
        MenuCommand unmute = item("mute.unmute", tr("Unmute"), nullptr, true);
        unmute.symbol = QStringLiteral("bell");
        items << MenuCommand::section(mute.label(*end)) << unmute;
        return items;
    }
    for (int i = 0; i < int(std::size(muteChoices)); ++i)
        items << item(muteChoiceIDs[i], NotificationMute::choiceText(muteChoices[i]), nullptr, true);
    return items;
}

void VantleCommands::runMuteCommand(NotificationMute &mute, const QString &id)
{
    if (id == QLatin1String("mute.unmute")) {
        mute.unmute();
        return;
    }
    for (int i = 0; i < int(std::size(muteChoices)); ++i)
        if (id == QLatin1String(muteChoiceIDs[i]))
            mute.choose(int(muteChoices[i]));
}

// Connects the signals that can make the menus stale to changed(), then fills the default hooks. A
// host that wants its own hook has to assign it after construction, or the assignments here
// replace it.
VantleCommands::VantleCommands(AppModel &app, QObject *parent)
    : QObject(parent), m_app(app), m_watcher(new ConnectionsWatcher(app, this))
{
    connect(m_watcher, &ConnectionsWatcher::changed, this, &VantleCommands::changed);
    connect(&app.recentChats(), &RecentChats::entriesChanged, this, &VantleCommands::changed);
    connect(&app, &AppModel::selectionChanged, this, &VantleCommands::changed);
    // The signal carries the key that was written; the filter keeps other settings from causing a
    // rebuild of the menus.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(RecentChatCommands::countKey))
            Q_EMIT changed();
    });

    // The update check, the update framework and the mute submenu work on the app model unless
    // the host gives its own.
    QPointer<AppStatus> status(&app.appStatus());
    // The hooks capture weak pointers because they can be called after the status or the mute is
    // gone; this one then answers couldNotCheck.
    checkNow = [status] { return checkNowOf(status); };
    // The About panel names the daemon this app carries.
    bundledDaemonVersion = [] { return BundledDaemon::bundledVersion(); };
    // Set only if a controller exists at this moment. Otherwise updaterCheck stays empty and run()
    // takes the path through checkForUpdates() and its alert.
    if (DirectUpdates::shared().hasController())
        updaterCheck = [] { DirectUpdates::shared().checkForUpdates(); };
    serviceHost = [status] {
        const QString host = status ? status->base().host() : QString();
        return host.isEmpty() ? QStringLiteral("the Vantle service") : host;
    };
    QPointer<NotificationMute> mute(&app.mute());
    muteItems = [mute] { return mute ? muteMenuItems(*mute, Clock::current().now()) : QList<MenuCommand>{}; };
    runMute = [mute](const QString &id) {
        if (mute)
            runMuteCommand(*mute, id);
    };
    connect(&app.mute(), &NotificationMute::untilChanged, this, &VantleCommands::changed);
}

VantleCommands::~VantleCommands() = default;

QList<RecentChats::Row> VantleCommands::recentRows() const
{
    // menus() and run() both take their rows from here, so the number in a "recent." id is looked
    // up under the same limit that built the menu.
    return m_app.recentChats().rows(m_app, RecentChatCommands::limit(RecentChatCommands::storedCount()));
}

QList<Menu> VantleCommands::menus(const FocusedValues &focused) const
{
    const bool serversExist = !m_app.store().servers().isEmpty();
    QList<Menu> out;

    Menu app{QStringLiteral("app"), QStringLiteral("Vantle"), {}};
    app.items << item(
        "about",
        tr("About %1")
            .arg(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Vantle") : QCoreApplication::applicationName()),
        nullptr, true);
    app.items << item("checkForUpdates", tr("Check for Updates…"), nullptr, true);
    MenuCommand mute = item("mute", tr("Mute Notifications"), nullptr, true);
    mute.kind = MenuCommand::Kind::submenu;
    if (muteItems)
        mute.items = muteItems();
    app.items << mute << MenuCommand::divider();
    app.items << item("settings", tr("Settings…"), "⌘,", true) << MenuCommand::divider();
    app.items << item("quit", tr("Quit Vantle"), "⌘Q", true);
    out << app;

    Menu file{QStringLiteral("file"), tr("File"), {}};
    file.items << item("newChat", tr("New Chat"), "⌘N", serversExist);
    file.items << item("newTerminal", tr("New Terminal"), "⌘T", serversExist);
    // The enabled flag is more than looks: run() reads the optional focused values without another
    // check, so such an item may be enabled only while its value is present.
    file.items << item("newBrowserTab", tr("New Browser Tab"), "⌥⌘T", focused.newBrowserTab.has_value());
    file.items << item("newFiles", tr("New Files"), nullptr, serversExist);
    file.items << item("files", tr("Files"), "⇧⌘F", serversExist);
    file.items << item("addServer", tr("Add Server…"), "⇧⌘N", true);
    file.items << MenuCommand::divider();
    file.items << item("forkChat", tr("Fork Chat"), "⌘D", focused.forkChat && focused.forkChat->enabled);
    file.items << item("readChat", focused.readChat && focused.readChat->unread ? tr("Mark as Read") : tr("Mark as Unread"),
                       "⇧⌘U", focused.readChat.has_value());
    file.items << MenuCommand::divider();
    file.items << item("closeWindow", tr("Close Window"), "⌘W", bool(focused.closeWindow));
    out << file;

    Menu edit{QStringLiteral("edit"), tr("Edit"), {}};
    // What the focused text field does with its own keys; the window's menu bar hands these to it.
    edit.items << item("edit.cut", tr("Cut"), "⌘X", true) << item("edit.copy", tr("Copy"), "⌘C", true)
               << item("edit.paste", tr("Paste"), "⌘V", true) << item("edit.selectAll", tr("Select All"), "⌘A", true);
    edit.items << MenuCommand::divider();
    MenuCommand find = item("find", tr("Find"), nullptr, true);
    find.kind = MenuCommand::Kind::submenu;
    const bool finding = focused.chatFind.has_value();
    find.items << item("find.find", tr("Find…"), "⌘F", finding) << item("find.next", tr("Find Next"), "⌘G", finding)
               << item("find.previous", tr("Find Previous"), "⇧⌘G", finding)
               << item("find.useSelection", tr("Use Selection for Find"), "⌘E", finding);
    edit.items << find;
    out << edit;

    Menu view{QStringLiteral("view"), tr("View"), {}};
    view.items << item("refreshAll", tr("Refresh All Servers"), "⌘R", true);
    view.items << item("reconnectAll", tr("Reconnect All"), "⇧⌘R", serversExist);
    view.items << MenuCommand::divider();
    view.items << item("toggleSidebar", tr("Toggle Sidebar"), "⌃⌘S", bool(focused.toggleSidebar));
    view.items << MenuCommand::divider();
    view.items << item("togglePane", focused.paneLayout && focused.paneLayout->shown ? tr("Hide Pane") : tr("Show Pane"), "⌥⌘I",
                       focused.paneLayout.has_value());
    for (const PaneLayout layout : layouts) {
        MenuCommand c = item("", PaneLayouts::title(layout), nullptr, focused.paneLayout.has_value());
        c.id = QStringLiteral("layout.") + PaneLayouts::rawValue(layout);
        c.shortcut = ShortcutTable::sequenceOrEmpty(QStringLiteral("⌥⌘") + PaneLayouts::shortcutKey(layout));
        c.checkable = focused.paneLayout.has_value();
        c.checked = focused.paneLayout && focused.paneLayout->current == layout;
        view.items << c;
    }
    view.items << MenuCommand::divider();
    const bool zoom = focused.documentZoom.has_value();
    // Zoom to Fit needs more than the others: its `fit` function must be set too, since run()
    // calls it directly.
    view.items << item("zoomIn", tr("Zoom In"), "⌘+", zoom) << item("zoomOut", tr("Zoom Out"), "⌘-", zoom)
               << item("actualSize", tr("Actual Size"), "⌘0", zoom)
               << item("zoomToFit", tr("Zoom to Fit"), "⌘9", zoom && bool(focused.documentZoom->fit));
    view.items << MenuCommand::divider();
    view.items << item("servers", tr("Servers"), "⇧⌘S", true) << item("keys", tr("SSH Keys"), "⇧⌘K", true)
               << item("access", tr("Access Grid"), "⇧⌘A", true);
    view.items << MenuCommand::divider();
    view.items << RecentChatCommands::items(recentRows(), RecentChatCommands::storedCount());
    out << view;
    return out;
}

std::optional<MenuCommand> VantleCommands::command(const QString &id, const FocusedValues &focused) const
{
    // The list from menus() is temporary, so the item is returned as a copy and not as the pointer
    // that find() gives.
    for (const auto &menu : menus(focused))
        if (const MenuCommand *c = find(menu.items, id))
            return *c;
    return std::nullopt;
}

void VantleCommands::run(const QString &id, const FocusedValues &focused)
{
    // Mute ids skip the lookup and its enabled check and go straight to the hook. The dot in the
    // prefix matters: "mute", the submenu itself, does not match and falls through to the lookup.
    if (id.startsWith(QLatin1String("mute."))) {
        if (runMute)
            runMute(id);
        return;
    }
    // The menus are built anew, so a shortcut pressed after the state changed is judged by the
    // present state. Past this gate the item is enabled, and with it the focused value it needs is
    // there: forkChat can be dereferenced below because its item is enabled only when it holds a
    // value.
    const auto c = command(id, focused);
    if (!c || !c->enabled)
        return;
    QPointer<AppModel> app(&m_app);
    if (id == QLatin1String("about")) {
        const auto details = AboutCredits::detailsLine(AppInfo::bundleIdentifier(),
                                                       bundledDaemonVersion ? bundledDaemonVersion() : std::nullopt);
        if (showAbout)
            showAbout(AboutCredits::make(channel, details));
    } else if (id == QLatin1String("checkForUpdates")) {
        if (updaterCheck) {
            updaterCheck();
            return;
        }
        // The task tests a weak pointer, as this object may be gone by the time its body runs.
        QPointer<VantleCommands> self(this);
        startTask("checking for updates", [self](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->checkForUpdates();
        });
    } else if (id == QLatin1String("settings")) {
        if (openSettings)
            openSettings();
    } else if (id == QLatin1String("quit")) {
        if (quit)
            quit();
    } else if (id == QLatin1String("newChat")) {
        m_app.newChat();
    } else if (id == QLatin1String("newTerminal")) {
        startTask("opening a new terminal", [app](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await app->newTerminal();
        });
    } else if (id == QLatin1String("newBrowserTab")) {
        focused.newBrowserTab->run();
    } else if (id == QLatin1String("newFiles")) {
        m_app.newFilesView();
    } else if (id == QLatin1String("files")) {
        m_app.showFiles();
    } else if (id == QLatin1String("addServer")) {
        m_app.setAddingServerGroup(QString());
        m_app.setAddingServer(true);
    } else if (id == QLatin1String("forkChat")) {
        focused.forkChat->run();
    } else if (id == QLatin1String("readChat")) {
        focused.readChat->run();
    } else if (id == QLatin1String("closeWindow")) {
        focused.closeWindow();
    } else if (id == QLatin1String("find.find")) {
        focused.chatFind->find();
    } else if (id == QLatin1String("find.next")) {
        focused.chatFind->findNext();
    } else if (id == QLatin1String("find.previous")) {
        focused.chatFind->findPrevious();
    } else if (id == QLatin1String("find.useSelection")) {
        focused.chatFind->useSelection();
    } else if (id == QLatin1String("refreshAll")) {
        QPointer<VantleCommands> self(this);
        startTask("refreshing all servers", [self](TaskHandle) -> QCoro::Task<void> {
            if (!self)
                co_return;
            if (self->refreshAll)
                co_await self->refreshAll();
            else
                co_await self->refreshEveryServer();
        });
    } else if (id == QLatin1String("reconnectAll")) {
        if (reconnectAll)
            reconnectAll();
        else
            reconnectEveryServer();
    } else if (id == QLatin1String("toggleSidebar")) {
        focused.toggleSidebar();
    } else if (id == QLatin1String("togglePane")) {
        focused.paneLayout->toggle();
    } else if (id.startsWith(QLatin1String("layout."))) {
        // "layout." has 7 characters, so mid(7) leaves the raw value that menus() appended to it.
        if (const auto layout = PaneLayouts::fromRaw(id.mid(7)))
            focused.paneLayout->choose(*layout);
    } else if (id == QLatin1String("zoomIn")) {
        focused.documentZoom->zoomIn();
    } else if (id == QLatin1String("zoomOut")) {
        focused.documentZoom->zoomOut();
    } else if (id == QLatin1String("actualSize")) {
        focused.documentZoom->actualSize();
    } else if (id == QLatin1String("zoomToFit")) {
        focused.documentZoom->fit();
    } else if (id == QLatin1String("servers")) {
        m_app.showPage(AppModel::Page::servers);
    } else if (id == QLatin1String("keys")) {
        m_app.showPage(AppModel::Page::keys);
    } else if (id == QLatin1String("access")) {
        m_app.showPage(AppModel::Page::access);
    } else if (id == QLatin1String("recent.next") || id == QLatin1String("recent.previous")) {
        // Next is a step of 1, previous of -1. This branch must come before the general "recent."
        // one, where toInt() would turn "next" into 0.
        RecentChatCommands::step(id == QLatin1String("recent.next") ? 1 : -1, recentRows(), m_app, terminalTakesKey);
    } else if (id.startsWith(QLatin1String("recent."))) {
        // For "recent.3" the text after the first 7 characters is "3", so chatAt() gets 3. If it
        // gives no chat for that number, nothing opens.
        if (const auto chat = RecentChatCommands::chatAt(recentRows(), id.mid(7).toInt()))
            m_app.openChat(*chat);
    }
}

// Syncs first, then takes the servers one at a time, waiting for each connected one to refresh
// before going on. Other code can run during each wait, so the app model is tested again
// afterwards.
QCoro::Task<void> VantleCommands::refreshEveryServer()
{
    QPointer<AppModel> app(&m_app);
    co_await m_app.sync().syncNow();
    if (!app)
        co_return;
    // The ids are copied after the sync, so servers it added are included. The loop below cannot
    // walk the store's own list, which may change during a wait.
    QList<QUuid> ids;
    for (const auto &server : app->store().servers())
        ids << server.id;
    for (const auto &id : ids) {
        // A server removed during an earlier wait is skipped before connection() is asked for it.
        if (!app || !app->store().server(id))
            continue;
        QPointer<ServerConnection> connection(&app->connection(id));
        if (!connection->state().is(ServerConnection::State::Kind::connected)) {
            // Reconnecting runs as its own task and is not waited for, so a server that is slow to
            // answer does not hold up the others.
            startTask("reconnecting a server", [connection](TaskHandle) -> QCoro::Task<void> {
                if (connection)
                    co_await connection->reconnectNow();
            });
            continue;
        }
        try {
            co_await connection->refresh();
        } catch (const std::exception &error) {
            // The connection shows its own state; the other servers still refresh.
            qCInfo(lcApp, "refreshing a server failed: %s", error.what());
        }
    }
}

// Starts one task per server without waiting, so the reconnects can overlap. Servers that are
// already connected are included, unlike in refreshEveryServer(), which reconnects only the
// others.
void VantleCommands::reconnectEveryServer()
{
    for (const auto &server : m_app.store().servers()) {
        QPointer<ServerConnection> connection(&m_app.connection(server.id));
        startTask("reconnecting a server", [connection](TaskHandle) -> QCoro::Task<void> {
            if (connection)
                co_await connection->reconnectNow();
        });
    }
}

QCoro::Task<void> VantleCommands::checkForUpdates()
{
    QPointer<VantleCommands> self(this);
    // Starts as a failure, so a missing checkNow hook leads to the "Couldn't Check for Updates"
    // alert.
    UpdateCheckOutcome outcome = UpdateCheckOutcome::couldNotCheck();
    if (checkNow)
        outcome = co_await checkNow();
    // This object may have been destroyed during the wait, and the lines below read its members.
    if (!self)
        co_return;
    if (const auto alert = UpdateCheckAlert::forOutcome(outcome, serviceHost ? serviceHost() : QString(),
                                                        AppInfo::shortVersion())) {
        if (showAlert)
            showAlert(*alert);
        co_return;
    }
    // Links are tried in their given order until one is taken: if openLink returns false for the
    // first and true for the second, a third is not tried.
    for (const auto &link : outcome.links)
        if (openLink && openLink(link))
            break;
}
