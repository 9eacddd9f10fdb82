/*
 * Makes, finds and closes the app's windows, and tells QML which view belongs to a sheet, a
 * settings page or a registered kind. The open functions meet in open(), which keeps one window
 * per scene and value in m_windows and drops it once it is hidden. The same map decides whether
 * the app counts as visible. One manager serves an engine and is kept in a property of it, where
 * of() and create() find it.
 */
#include "app/window/views/WindowManager.h"

#include "app/model/AppModel.h"
#include "app/window/SettingsView.h"
#include "chat/screens/SessionActionHost.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "servers/views/EngineApp.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace {
// The dynamic property of the engine that holds its manager.
const char *const engineProperty = "vantleWindows";

struct ModuleView {
    const char *name;
    const char *source;
};

// Every sheet a window shows, by the root view's sheet, or for a server's sheet by its kind: the
// view's address and what the sheet host hands it. A sheet that `takesHost` is made with the host
// (`sheetHost`, whose root view model it reads); one that `takesServer` and has a `serverID` is
// given the sheet's server (and `keyFingerprint`, when it has one) and closes with its `dismiss`
// signal; one that `closesItself` closes with its `dismiss` signal.
enum SheetInputs { takesHost = 1, takesServer = 2, closesItself = 4 };
struct SheetView {
    const char *name;
    const char *source;
    int inputs;
};
// The first entry with the name wins, so names must stay unique across both groups. The inputs are
// bits that sheet() takes apart: setUp has 1 | 2 = 3, so it takes the host and the server but does
// not close itself.
const SheetView sheets[] = {
    {"chooseServer", "qrc:/qt/qml/Vantle/Window/NewChatServerSheet.qml", closesItself},
    {"addServer", "qrc:/qt/qml/Vantle/Window/SheetAddServer.qml", takesHost},
    {"unlock", "qrc:/qt/qml/Vantle/Window/SheetUnlock.qml", takesHost},
    {"account", "qrc:/qt/qml/Vantle/Window/SheetAccount.qml", takesHost},
    {"editForward", "qrc:/qt/qml/Vantle/Window/SheetEditForward.qml", takesHost},
    {"qrLink", "qrc:/qt/qml/Vantle/Window/SheetLinkQR.qml", takesHost},
    {"archive", "qrc:/qt/qml/Vantle/Window/SheetArchive.qml", takesHost},
    {"device", "qrc:/qt/qml/Vantle/Window/SheetDevice.qml", takesHost},
    {"usage", "qrc:/qt/qml/Vantle/Window/SheetUsage.qml", takesHost},
    // A server's sheets, by their kind.
    {"checkIdentity", "qrc:/qt/qml/Vantle/Window/SheetCheckIdentity.qml", takesHost},
    {"setUp", "qrc:/qt/qml/Vantle/Window/SheetSetUp.qml", takesHost | takesServer},
    {"color", "qrc:/qt/qml/Vantle/Sidebar/ServerColorSheet.qml", takesServer},
    {"icon", "qrc:/qt/qml/Vantle/Sidebar/ServerIconSheet.qml", takesServer},
    {"tunnelNotice", "qrc:/qt/qml/Vantle/Sidebar/TunnelPrivacySheet.qml", takesServer},
    {"editConnection", "qrc:/qt/qml/Vantle/ServerPages/EditConnectionView.qml", takesServer},
    {"renameServer", "qrc:/qt/qml/Vantle/ServerPages/RenameServerView.qml", takesServer},
    {"logIn", "qrc:/qt/qml/Vantle/ServerPages/ServerLoginView.qml", takesServer},
    // A login that needs a key only the person's other devices hold: its copy from one of them.
    {"copyKey", "qrc:/qt/qml/Vantle/Keys/ServerKeyCopySheet.qml", takesServer},
};

const ModuleView settingsPages[] = {
    {"account", "qrc:/qt/qml/Vantle/Account/AccountView.qml"},
    {"passwords", "qrc:/qt/qml/Vantle/ServerPages/PasswordsView.qml"},
    {"browserAccess", "qrc:/qt/qml/Vantle/Browser/BrowserAccessView.qml"},
};

// N comes from the array itself, so a table can grow without a count to keep in step.
template <std::size_t N>
QUrl sourceOf(const ModuleView (&views)[N], const QString &name)
{
    for (const ModuleView &view : views)
        if (name == QLatin1String(view.name))
            return QUrl(QString::fromLatin1(view.source));
    return {};
}
} // namespace

void WindowManager::setModuleView(const QString &kind, const QUrl &component, std::function<bool()> prepare)
{
    m_moduleViews.insert(kind, component);
    // Registering a kind again without a prepare removes the earlier one, which would otherwise
    // still decide over the new view.
    if (prepare)
        m_modulePrepares.insert(kind, std::move(prepare));
    else
        m_modulePrepares.remove(kind);
}

QUrl WindowManager::moduleViewSource(const QString &kind) const
{
    const auto prepare = m_modulePrepares.constFind(kind);
    // The prepare runs at each lookup, and false withholds the view with an empty address, the
    // same answer as for a kind nobody registered.
    if (prepare != m_modulePrepares.cend() && !(*prepare)())
        return {};
    return m_moduleViews.value(kind);
}

QVariantMap WindowManager::sheet(const QString &name) const
{
    for (const SheetView &view : sheets)
        if (name == QLatin1String(view.name))
            return {{QStringLiteral("source"), QUrl(QString::fromLatin1(view.source))},
                    {QStringLiteral("takesHost"), (view.inputs & takesHost) != 0},
                    {QStringLiteral("takesServer"), (view.inputs & takesServer) != 0},
                    {QStringLiteral("closesItself"), (view.inputs & closesItself) != 0}};
    // An empty map tells the caller that no sheet has this name.
    return {};
}

QUrl WindowManager::settingsPageSource(const QString &page) const
{
    // Only the pages in settingsPages have an address here; another name gives an empty one.
    return sourceOf(settingsPages, page);
}

// In order: the id that starts a window's key and names its group in openWindow, the QML file
// under Window, and the first width and height.
const WindowManager::Scene WindowManager::main{"main", "MainWindow", 1100, 720};
const WindowManager::Scene WindowManager::chat{"session", "ChatWindow", 760, 680};
const WindowManager::Scene WindowManager::files{"files", "FilesWindow", 1180, 680};
const WindowManager::Scene WindowManager::terminal{"terminal", "TerminalWindow", 760, 520};
const WindowManager::Scene WindowManager::usage{"usage", "UsageWindow", 560, 760};
const WindowManager::Scene WindowManager::settings{"settings", "SettingsWindow", SettingsView::width, SettingsView::height};

WindowManager::WindowManager(QQmlEngine &engine, AppModel *app, QObject *parent) : QObject(parent), m_engine(engine), m_app(app)
{
    // Held as a QPointer, so the property reads as null once the manager is gone instead of
    // pointing at freed memory.
    engine.setProperty(engineProperty, QVariant::fromValue(QPointer<QObject>(this)));
    if (app) {
        // The prompt goes over the window the person was in as the check began to ask.
        DeviceOwnerCheck *check = &app->ownerCheck();
        connect(check, &DeviceOwnerCheck::askingChanged, this, [this, check] {
            // The end of asking changes nothing: the prompt window stays the one noted at the
            // start.
            if (!check->asking())
                return;
            QPointer<QQuickWindow> front = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
            // A focus window that is hidden, or is no QQuickWindow, counts as none.
            if (front && !front->isVisible())
                front = nullptr;
            if (m_promptWindow != front) {
                m_promptWindow = front;
                Q_EMIT promptWindowChanged();
            }
        });
    }
}

QObject *WindowManager::ownerCheckObject() const
{
    return m_app ? &m_app->ownerCheck() : nullptr;
}

WindowManager::~WindowManager()
{
    // The windows go with the manager; their closing is not news any more.
    const auto windows = m_windows.values();
    // The loop works on a copy, so the map can be emptied first and no longer lists windows about
    // to be deleted.
    m_windows.clear();
    for (const auto &window : windows) {
        // Must come before the delete: a window that hides while it is destroyed would otherwise
        // call back into a manager being torn down.
        if (window)
            window->disconnect(this);
        delete window.data();
    }
}

WindowManager *WindowManager::of(QQmlEngine &engine)
{
    return qobject_cast<WindowManager *>(engine.property(engineProperty).value<QPointer<QObject>>().data());
}

WindowManager *WindowManager::create(QQmlEngine *engine, QJSEngine *)
{
    // A manager made earlier for this engine is used again; a new one gets the engine as its
    // parent and goes with it.
    WindowManager *manager = of(*engine);
    if (!manager)
        manager = new WindowManager(*engine, EngineApp::of(engine), engine);
    // Keeps the QML engine from claiming and deleting an object that C++ code owns.
    QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
    return manager;
}

void WindowManager::setSidebar(const QUrl &component)
{
    m_sidebar = component;
}

QQuickWindow *WindowManager::window(const QString &scene, const QString &value) const
{
    // The same key as open() builds, such as "usage|" for the usage window, whose value is empty.
    const auto it = m_windows.constFind(scene + QLatin1Char('|') + value);
    return it == m_windows.constEnd() ? nullptr : it->data();
}

int WindowManager::openCount() const
{
    int n = 0;
    // Entries whose window has been destroyed are null pointers and are not counted.
    for (const auto &window : m_windows)
        if (window)
            ++n;
    return n;
}

QQuickWindow *WindowManager::open(const Scene &scene, const QString &value, const QVariantMap &properties)
{
    const QString key = QString::fromLatin1(scene.id) + QLatin1Char('|') + value;
    // A window already open for this key is brought to the front as it is; the properties passed
    // in are not applied to it.
    if (QQuickWindow *existing = m_windows.value(key)) {
        existing->show();
        existing->raise();
        existing->requestActivate();
        return existing;
    }
    QQmlComponent component(&m_engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Window/%1.qml").arg(QString::fromLatin1(scene.qmlType))));
    // The properties are set during creation, so the window's bindings and completion handlers
    // already see them.
    QObject *object = component.isError() ? nullptr : component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qCCritical(lcUi, "the %s window could not be made: %s", scene.id, qUtf8Printable(component.errorString()));
        // The object may exist but not be a window, so it is deleted here; deleting null does
        // nothing.
        delete object;
        return nullptr;
    }
    // A window of a fixed size (Settings: its content area and its tabs) keeps the size it sets.
    if (window->minimumSize() != window->maximumSize())
        window->resize(scene.width, scene.height);
    // A closed window goes: opening the value again makes a fresh one.
    connect(window, &QWindow::visibleChanged, this, [this, key, window](bool visible) {
        if (visible)
            return;
        // Taken out at once, while the window lives on until the event loop deletes it, so open()
        // cannot bring back a dying one. It cannot be deleted directly, as its own signal is still
        // running.
        m_windows.remove(key);
        window->deleteLater();
        updateAppVisible();
        Q_EMIT windowsChanged();
    });
    // Minimizing changes the visibility but not the visible flag, so the handler above would miss
    // it.
    connect(window, &QWindow::visibilityChanged, this, &WindowManager::updateAppVisible);
    // Stored before show(), so the visibility updates that follow already find the window in the
    // map.
    m_windows.insert(key, window);
    // The Settings window opens over the window it was asked from, whole on its screen, rather
    // than wherever the window manager puts a new window.
    if (&scene == &settings)
        placeOver(window, QGuiApplication::focusWindow());
    window->show();
    updateAppVisible();
    Q_EMIT windowsChanged();
    return window;
}

// Centres the window with its frame over another one, or on the primary screen when there is none,
// then pushes it back inside the usable area.
void WindowManager::placeOver(QWindow *window, QWindow *over)
{
    QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect usable = screen->availableGeometry();
    const QRect around = over ? over->frameGeometry() : usable;
    // Room for the title bar the window manager adds above the content.
    const QMargins frame = over ? over->frameMargins() : QMargins(0, 24, 0, 0);
    // The new window has no frame to measure yet, so the other window's margins stand in for it.
    const QSize size(window->width() + frame.left() + frame.right(), window->height() + frame.top() + frame.bottom());
    QPoint topLeft(around.center().x() - size.width() / 2, around.center().y() - size.height() / 2);
    // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919, a frame
    // 800 wide can start at 1120 at most, so 1400 becomes 1120. The max keeps the upper bound from
    // falling below the lower, which std::clamp does not allow; a frame wider than the area starts
    // at its left edge.
    topLeft.setX(std::clamp(topLeft.x(), usable.left(), std::max(usable.left(), usable.right() - size.width() + 1)));
    topLeft.setY(std::clamp(topLeft.y(), usable.top(), std::max(usable.top(), usable.bottom() - size.height() + 1)));
    // Sets the corner of the frame, not of the content, to match the size worked out with margins.
    window->setFramePosition(topLeft);
}

void WindowManager::updateAppVisible()
{
    bool visible = false;
    for (const auto &window : std::as_const(m_windows))
        if (window && window->isVisible() && window->visibility() != QWindow::Minimized
            && window->visibility() != QWindow::Hidden)
            visible = true;
    // Called after many window events, but the signal goes out only when the answer flips.
    if (visible == m_appVisible)
        return;
    m_appVisible = visible;
    Q_EMIT appVisibleChanged(visible);
}

QQuickWindow *WindowManager::openMain()
{
    // The counter gives each main window a key of its own, so a second call opens another window
    // rather than raising the first.
    return open(main, QString::number(++m_mainCount), {});
}

QQuickWindow *WindowManager::openChat(const QString &serverID, const QString &sessionID)
{
    // The key holds both IDs, so equal session IDs on two servers get separate windows.
    QQuickWindow *window = open(chat, serverID + QLatin1Char('/') + sessionID,
                                {{QStringLiteral("serverID"), serverID}, {QStringLiteral("sessionID"), sessionID}});
    // Also runs when the chat was already open and only came forward, but not when its window
    // could not be made.
    if (window && handOver)
        handOver();
    return window;
}

QQuickWindow *WindowManager::openFiles(const QString &serverID, const QString &itemID)
{
    return open(files, serverID + QLatin1Char('/') + itemID,
                {{QStringLiteral("serverID"), serverID}, {QStringLiteral("itemID"), itemID}});
}

QQuickWindow *WindowManager::openTerminal(const QString &serverID, const QString &terminalID)
{
    return open(terminal, serverID + QLatin1Char('/') + terminalID,
                {{QStringLiteral("serverID"), serverID}, {QStringLiteral("terminalID"), terminalID}});
}

QQuickWindow *WindowManager::openUsage()
{
    // The empty value gives one shared key, so there is at most one usage window; openSettings
    // does the same.
    return open(usage, {}, {});
}

QQuickWindow *WindowManager::openWindow(const QString &group, const QString &serverID, const QString &id)
{
    // Only chats, terminals and files can be asked for by group; any other name is logged and
    // gives null.
    if (group == QLatin1String(chat.id))
        return openChat(serverID, id);
    if (group == QLatin1String(terminal.id))
        return openTerminal(serverID, id);
    if (group == QLatin1String(files.id))
        return openFiles(serverID, id);
    qCWarning(lcUi, "no window group is called %s", qUtf8Printable(group));
    return nullptr;
}

void WindowManager::serve(QObject *host)
{
    auto *actions = qobject_cast<SessionActionHost *>(host);
    if (!actions)
        return;
    // Serving the same host twice still makes one connection, so a request does not run openWindow
    // twice.
    connect(actions, &SessionActionHost::openWindowRequested, this, &WindowManager::openWindow, Qt::UniqueConnection);
}

QQuickWindow *WindowManager::openSettings(const QString &page)
{
    // Saved before the window is made, so that a new one can start on this page. A name that is no
    // page leaves the saved tab alone.
    if (const auto chosen = SettingsView::fromRaw(page))
        Defaults::shared().setString(QString::fromLatin1(SettingsView::tabKey), SettingsView::rawValue(*chosen));
    return open(settings, {}, {});
}

void WindowManager::noteMainWindowAppeared()
{
    // Both hooks are optional, and handOver runs after mainWindowAppeared has returned.
    if (mainWindowAppeared)
        mainWindowAppeared();
    if (handOver)
        handOver();
}

AppModel *WindowManager::app() const
{
    return m_app;
}
