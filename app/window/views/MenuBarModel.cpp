/*
 * Turns what the window publishes as JavaScript values, and the chat it shows, into FocusedValues,
 * asks VantleCommands for its menus with them, and hands the entries to QML as maps. A change
 * raises m_revision and emits changed(), on which bindings read their entries again and menus()
 * rebuilds its cache. Running an entry goes the other way: ids starting with "edit." go to an item
 * in the window, the rest to VantleCommands with the values as they are at that moment. The
 * commands exist from componentComplete() on; until then entries read as blank and disabled, and
 * the lists are empty.
 */
#include "app/window/views/MenuBarModel.h"

#include "app/model/AppModel.h"
#include "app/model/MuteExpiry.h"
#include "app/window/FocusedChatCommands.h"
#include "app/window/VantleCommands.h"
#include "chat/screens/SessionActionHost.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "app/window/views/WindowManager.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <functional>

namespace {
// A value that is not a function gives an empty std::function, which can be tested for, rather
// than one that does nothing. The lambda holds its own copy of the value, so it still works after
// the field is set again.
std::function<void()> action(const QJSValue &value)
{
    if (!value.isCallable())
        return {};
    return [value]() mutable { value.call(); };
}

// A field the object lacks reads as undefined, so it too ends up as an empty function.
std::function<void()> member(const QJSValue &object, const char *name)
{
    return action(object.property(QString::fromLatin1(name)));
}

// Null and undefined both count as "not published". A default-made QJSValue is undefined, so the
// fields start out absent.
bool present(const QJSValue &value)
{
    return !value.isUndefined() && !value.isNull();
}
} // namespace

MenuBarModel::MenuBarModel(QObject *parent) : QObject(parent)
{
    // The property setters and the window property all signal focusedChanged, so this one
    // connection covers them. The revision goes up before changed() is emitted: a binding that
    // reads an entry in answer must find the cached menus out of date.
    connect(this, &MenuBarModel::focusedChanged, this, [this] {
        ++m_revision;
        Q_EMIT changed();
    });
}

MenuBarModel::~MenuBarModel() = default;

void MenuBarModel::setFocused(QJSValue &field, const QJSValue &value)
{
    field = value;
    Q_EMIT focusedChanged();
}

void MenuBarModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_commands = new VantleCommands(*app, this);
    // The Mute Notifications submenu shows a mute that is over as none; clear it on time.
    new MuteExpiry(app->mute(), this);
    connect(m_commands, &VantleCommands::changed, this, [this] {
        ++m_revision;
        Q_EMIT changed();
    });
    m_commands->showAbout = [this](const AboutCredits &credits) { Q_EMIT aboutRequested(credits.channel, credits.details); };
    m_commands->showAlert = [this](const UpdateCheckAlert &alert) {
        Q_EMIT alertRequested(alert.message, alert.informativeText);
    };
    m_commands->openLink = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    m_commands->openSettings = [this] {
        if (QQmlEngine *engine = qmlEngine(this))
            if (WindowManager *windows = WindowManager::create(engine, nullptr))
                windows->openSettings();
    };
    m_commands->quit = [] { QCoreApplication::quit(); };
    m_commands->terminalTakesKey = [this] { return handToTerminal(); };
    // Without a window's action host, a fork from the menu bar that fails says so in an alert.
    m_ownActions = new SessionActionHost(*app, this);
    // The text is copied before the problem is dismissed, so the alert still has it afterwards.
    // Should dismissing signal problemChanged again, the check above the copy ends that second
    // call.
    connect(m_ownActions, &SessionActionHost::problemChanged, this, [this] {
        if (!m_ownActions->problem())
            return;
        const QString problem = *m_ownActions->problem();
        m_ownActions->dismissProblem();
        Q_EMIT alertRequested(tr("Couldn't do that"), problem);
    });
    // QML sets the chat ids before completion, when m_ownActions was still null and followChat()
    // could find no host unless the window gave one. The chat is therefore followed again now.
    followChat();
    ++m_revision;
    Q_EMIT changed();
}

// Built anew on each call from the fields as they stand. A field that is not present leaves its
// value unset, which is how the commands tell that the window does not offer it.
FocusedValues MenuBarModel::focused() const
{
    FocusedValues values;
    values.toggleSidebar = action(m_toggleSidebar);
    if (present(m_forkChat))
        values.forkChat = ForkChatCommand{m_forkChat.property(QStringLiteral("enabled")).toBool(), member(m_forkChat, "run")};
    if (present(m_readChat))
        values.readChat = ReadChatCommand{m_readChat.property(QStringLiteral("unread")).toBool(), member(m_readChat, "run")};
    // The window may publish either a plain function or an object with a "run" function.
    if (present(m_newBrowserTab))
        values.newBrowserTab = NewBrowserTabCommand{m_newBrowserTab.isCallable() ? action(m_newBrowserTab)
                                                                                 : member(m_newBrowserTab, "run")};
    if (present(m_paneLayout)) {
        PaneLayoutCommand pane;
        pane.shown = m_paneLayout.property(QStringLiteral("shown")).toBool();
        // A missing or unknown layout name counts as chatOnly.
        pane.current =
            PaneLayouts::fromRaw(m_paneLayout.property(QStringLiteral("current")).toString()).value_or(PaneLayout::chatOnly);
        pane.toggle = member(m_paneLayout, "toggle");
        QJSValue choose = m_paneLayout.property(QStringLiteral("choose"));
        pane.choose = [choose](PaneLayout layout) mutable {
            if (choose.isCallable())
                choose.call({QJSValue(PaneLayouts::rawValue(layout))});
        };
        values.paneLayout = pane;
    }
    if (present(m_documentZoom))
        values.documentZoom = DocumentZoomCommand{member(m_documentZoom, "zoomIn"), member(m_documentZoom, "zoomOut"),
                                                  member(m_documentZoom, "actualSize"), member(m_documentZoom, "fit")};
    if (present(m_chatFind))
        values.chatFind = ChatFindCommand{member(m_chatFind, "find"), member(m_chatFind, "findNext"),
                                          member(m_chatFind, "findPrevious"), member(m_chatFind, "useSelection")};
    // Comes after the window's own values are filled in, because the chat's commands give way to
    // those.
    if (SessionActionHost *actions = host())
        FocusedChatCommands::fill(values, actions->app(), chat(), *actions);
    if (m_window) {
        // The closure holds a weak pointer: run after the window is gone, it does nothing.
        QPointer<QQuickWindow> window = m_window;
        values.closeWindow = [window] {
            if (window)
                window->close();
        };
    }
    return values;
}

QVariantMap MenuBarModel::toMap(const MenuCommand &command)
{
    // Qt Quick's menus take a single "&" as the mark of a mnemonic. "R&D" goes out as "R&&D" and
    // is shown as "R&D".
    QString text = command.title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return {{QStringLiteral("id"), command.id},
            {QStringLiteral("text"), text},
            {QStringLiteral("shortcut"), command.shortcut},
            {QStringLiteral("enabled"), command.enabled},
            {QStringLiteral("checkable"), command.checkable},
            {QStringLiteral("checked"), command.checked},
            {QStringLiteral("section"), command.kind == MenuCommand::Kind::section}};
}

// Needs m_commands, so callers check it first. With m_revision at 4, the first read builds the
// menus and stores 4, and further reads in the same turn of the event loop reuse them.
const QList<Menu> &MenuBarModel::menus() const
{
    // The menus are made once for all the entries read together, not once an entry: they hold
    // every recent chat.
    if (m_menusRevision != m_revision) {
        m_menus = m_commands->menus(focused());
        m_byId.clear();
        std::function<void(const QList<MenuCommand> &)> take = [&](const QList<MenuCommand> &items) {
            for (const MenuCommand &c : items) {
                // The first command of an id is the one it names, as in a search of the menus.
                if ((c.kind == MenuCommand::Kind::command || c.kind == MenuCommand::Kind::submenu) && !m_byId.contains(c.id))
                    m_byId.insert(c.id, c);
                // A submenu is indexed itself and then searched, so both "mute" and the entries
                // inside it can be found by id.
                if (c.kind == MenuCommand::Kind::submenu)
                    take(c.items);
            }
        };
        for (const auto &menu : std::as_const(m_menus))
            take(menu.items);
        m_menusRevision = m_revision;
        // -1 matches no revision, as m_revision starts at 0 and goes up. The next turn's first
        // read thus rebuilds the menus even if nothing signalled a change.
        QTimer::singleShot(0, this, [this] { m_menusRevision = -1; });
    }
    return m_menus;
}

QVariantMap MenuBarModel::entry(const QString &id) const
{
    if (!m_commands)
        return {{QStringLiteral("text"), QString()}, {QStringLiteral("enabled"), false}};
    menus();
    const auto found = m_byId.constFind(id);
    if (found == m_byId.cend())
        return {{QStringLiteral("text"), QString()}, {QStringLiteral("enabled"), false}};
    return toMap(*found);
}

QVariantList MenuBarModel::recentItems() const
{
    QVariantList out;
    if (!m_commands)
        return out;
    // Looks at the menus' direct items, not into submenus. "recent.next" and "recent.previous"
    // share the prefix but are commands that step through the chats, not rows of the list.
    for (const auto &menu : menus())
        for (const auto &item : menu.items)
            if (item.id.startsWith(QLatin1String("recent.")) && item.id != QLatin1String("recent.next")
                && item.id != QLatin1String("recent.previous"))
                out << toMap(item);
    return out;
}

QVariantList MenuBarModel::muteItems() const
{
    QVariantList out;
    if (!m_commands)
        return out;
    // Called for its effect: it brings m_byId up to date before the lookup.
    menus();
    const auto mute = m_byId.constFind(QStringLiteral("mute"));
    if (mute != m_byId.cend())
        for (const auto &item : mute->items)
            out << toMap(item);
    return out;
}

void MenuBarModel::noteEditTarget()
{
    m_editTarget = m_window ? m_window->activeFocusItem() : nullptr;
}

void MenuBarModel::runEdit(const QString &id)
{
    static const QHash<QString, const char *> methods{{QStringLiteral("edit.cut"), "cut"},
                                                      {QStringLiteral("edit.copy"), "copy"},
                                                      {QStringLiteral("edit.paste"), "paste"},
                                                      {QStringLiteral("edit.selectAll"), "selectAll"}};
    const char *method = methods.value(id);
    // Falls back to the item with the keyboard now when none was noted or the noted one has been
    // destroyed.
    QPointer<QQuickItem> target = m_editTarget ? m_editTarget.data() : (m_window ? m_window->activeFocusItem() : nullptr);
    if (!method || !target)
        return;
    // After the menu has closed and handed the keyboard back.
    QMetaObject::invokeMethod(
        this,
        [target, method] {
            if (!target)
                return;
            // indexOfMethod() wants the full signature, "cut()" for "cut", while invokeMethod()
            // below takes the bare name.
            const QByteArray signature = QByteArray(method) + "()";
            if (target->metaObject()->indexOfMethod(signature.constData()) < 0)
                return;
            QMetaObject::invokeMethod(target, method);
            target->forceActiveFocus();
        },
        Qt::QueuedConnection);
}

void MenuBarModel::run(const QString &id)
{
    if (id.startsWith(QLatin1String("edit."))) {
        runEdit(id);
        return;
    }
    if (!m_commands)
        return;
    // Set for the length of the call, since VantleCommands may call handToTerminal() from within
    // it, and that reads the id to tell the direction.
    m_running = id;
    m_commands->run(id, focused());
    m_running.clear();
}

// Sends the focused item a made-up Ctrl+Tab, or Ctrl+Shift+Backtab for "recent.previous", if its
// keepsControlKeys property is true. The answer is true once the key is sent, whether or not the
// item accepted it.
bool MenuBarModel::handToTerminal()
{
    QQuickItem *focus = m_window ? m_window->activeFocusItem() : nullptr;
    if (!focus || !focus->property("keepsControlKeys").toBool())
        return false;
    const bool back = m_running == QLatin1String("recent.previous");
    QKeyEvent press(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QCoreApplication::sendEvent(focus, &press);
    return true;
}

void MenuBarModel::setChatServerID(const QString &id)
{
    if (id == m_chatServerID)
        return;
    m_chatServerID = id;
    followChat();
    Q_EMIT focusedChanged();
}

void MenuBarModel::setChatSessionID(const QString &id)
{
    if (id == m_chatSessionID)
        return;
    m_chatSessionID = id;
    followChat();
    Q_EMIT focusedChanged();
}

QObject *MenuBarModel::actions() const
{
    return m_actions;
}

void MenuBarModel::setActions(QObject *host)
{
    // An object of another type casts to null, which puts the menu bar's own host back in use.
    auto *actions = qobject_cast<SessionActionHost *>(host);
    if (actions == m_actions)
        return;
    m_actions = actions;
    followChat();
    Q_EMIT focusedChanged();
}

SessionActionHost *MenuBarModel::host() const
{
    return m_actions ? m_actions.data() : m_ownActions;
}

// None when the server id is not a UUID or the session id is empty.
std::optional<SessionSelection> MenuBarModel::chat() const
{
    const auto server = parseUuid(m_chatServerID);
    if (!server || m_chatSessionID.isEmpty())
        return std::nullopt;
    return SessionSelection{*server, m_chatSessionID};
}

void MenuBarModel::followChat()
{
    // The old links go first, even when no chat follows; otherwise a chat left behind would go on
    // raising the revision.
    for (const auto &link : std::as_const(m_chatWatch))
        disconnect(link);
    m_chatWatch.clear();
    SessionActionHost *actions = host();
    const auto shown = chat();
    if (!actions || !shown)
        return;
    // The commands follow the daemon's greeting, the chat's listing and the server's AI switch.
    ServerConnection &connection = actions->app().connection(shown->serverID);
    // The braced list needs signals of one and the same type, so one with other parameters has to
    // be connected apart.
    for (auto signal : {&ServerConnection::helloChanged, &ServerConnection::sessionsChanged, &ServerConnection::stateChanged})
        m_chatWatch << connect(&connection, signal, this, [this] {
            ++m_revision;
            Q_EMIT changed();
        });
}
