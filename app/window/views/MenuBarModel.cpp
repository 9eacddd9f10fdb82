#include "app/window/views/MenuBarModel.h"

#include "app/model/AppModel.h"
#include "app/model/MuteExpiry.h"
#include "app/window/VantleCommands.h"
#include "app/window/views/WindowManager.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
std::function<void()> action(const QJSValue &value)
{
    if (!value.isCallable())
        return {};
    return [value]() mutable { value.call(); };
}

std::function<void()> member(const QJSValue &object, const char *name)
{
    return action(object.property(QString::fromLatin1(name)));
}

bool present(const QJSValue &value)
{
    return !value.isUndefined() && !value.isNull();
}
} // namespace

MenuBarModel::MenuBarModel(QObject *parent) : QObject(parent)
{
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
    ++m_revision;
    Q_EMIT changed();
}

FocusedValues MenuBarModel::focused() const
{
    FocusedValues values;
    values.toggleSidebar = action(m_toggleSidebar);
    if (present(m_forkChat))
        values.forkChat = ForkChatCommand{m_forkChat.property(QStringLiteral("enabled")).toBool(), member(m_forkChat, "run")};
    if (present(m_readChat))
        values.readChat = ReadChatCommand{m_readChat.property(QStringLiteral("unread")).toBool(), member(m_readChat, "run")};
    if (present(m_newBrowserTab))
        values.newBrowserTab = NewBrowserTabCommand{m_newBrowserTab.isCallable() ? action(m_newBrowserTab)
                                                                                 : member(m_newBrowserTab, "run")};
    if (present(m_paneLayout)) {
        PaneLayoutCommand pane;
        pane.shown = m_paneLayout.property(QStringLiteral("shown")).toBool();
        pane.current = PaneLayouts::fromRaw(m_paneLayout.property(QStringLiteral("current")).toString())
                           .value_or(PaneLayout::chatOnly);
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
    if (m_window) {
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
    QString text = command.title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return {{QStringLiteral("id"), command.id},         {QStringLiteral("text"), text},
            {QStringLiteral("shortcut"), command.shortcut}, {QStringLiteral("enabled"), command.enabled},
            {QStringLiteral("checkable"), command.checkable}, {QStringLiteral("checked"), command.checked},
            {QStringLiteral("section"), command.kind == MenuCommand::Kind::section}};
}

QVariantMap MenuBarModel::entry(const QString &id) const
{
    if (!m_commands)
        return {{QStringLiteral("text"), QString()}, {QStringLiteral("enabled"), false}};
    const auto command = m_commands->command(id, focused());
    if (!command)
        return {{QStringLiteral("text"), QString()}, {QStringLiteral("enabled"), false}};
    return toMap(*command);
}

QVariantList MenuBarModel::recentItems() const
{
    QVariantList out;
    if (!m_commands)
        return out;
    for (const auto &menu : m_commands->menus(focused()))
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
    if (const auto mute = m_commands->command(QStringLiteral("mute"), focused()))
        for (const auto &item : mute->items)
            out << toMap(item);
    return out;
}

void MenuBarModel::run(const QString &id)
{
    if (!m_commands)
        return;
    m_running = id;
    m_commands->run(id, focused());
    m_running.clear();
}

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
