#include "app/shell/AppShell.h"

#include "app/model/AppDelegate.h"
#include "app/model/AppModel.h"
#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "app/model/TypedCommands.h"
#include "app/model/VantleApp.h"
#include "app/shell/WebModule.h"
#include "app/window/views/WindowManager.h"
#include "browser/WebsiteData.h"
#include "chat/composer/Dictation.h"
#include "core/AppInfo.h"
#include "core/Log.h"
#include "core/notify/DesktopNotifications.h"
#include "core/vault/KeyringProbe.h"
#include "core/vault/KeyringState.h"
#include "servers/views/EngineApp.h"
#include "terminal/views/TerminalMeasures.h"
#include "ui/BackgroundThreads.h"
#include "ui/FrameGarbageCollector.h"
#include "ui/FrameIncubationController.h"
#include "ui/ReadOnlyTextKeys.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

AppShell::AppShell() : AppShell(nullptr, true) {}

AppShell::AppShell(std::unique_ptr<AppModel> model, bool background)
    : m_delegate(std::make_unique<AppDelegate>()), m_notifications(std::make_unique<DesktopNotifications>())
{
    // A locked or missing keyring is seen before anything reads it, so that nothing raises an
    // unlock prompt before the window can show: the window says so and offers to unlock. One that
    // can't be told without asking it is read once the window shows.
    if (!model)
        lookAtKeyring();
    // The process-level callbacks come first: a clicked notification or a push token that arrives
    // before the main window is kept until the window hands the model over.
    m_notifications->desktopEntry = AppInfo::bundleIdentifier();
    m_delegate->listen(*m_notifications);
    m_delegate->applicationDidFinishLaunching();

    // Every store from its file, then the one app model with all of them.
    m_model = model ? std::move(model) : VantleApp::makeModel();
    // The shell owns the model: a view handed it by an invokable (a sheet's "app") never takes it
    // over, so that the script engine's collector never deletes it.
    QJSEngine::setObjectOwnership(m_model.get(), QJSEngine::CppOwnership);
    m_model->systemBrowser = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_model->typedCommands().copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    connect(qGuiApp, &QCoreApplication::aboutToQuit, m_delegate.get(), [d = m_delegate.get()] { d->applicationWillTerminate(); });
    // Coming to the front reconnects dropped servers.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_model.get(), [m = m_model.get()](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m->applicationBecameActive();
    });
    // New terminals start with a grid estimated from this desktop's font and windows.
    TerminalMeasures::install();
    // Recordings of dictations a previous run could not finish.
    Dictation::removeLeftoverRecordings();

    // A few worker threads for the process, not one per core (each keeps memory of its own).
    BackgroundThreads::limit();
    // Every window lives in one engine that knows the model; the window manager makes them.
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Views made in the background are made in short slices between the windows' events.
    m_incubation = std::make_unique<FrameIncubationController>();
    m_engine->setIncubationController(m_incubation.get());
    // The engine's garbage is collected right after a frame while the windows draw, not in the
    // middle of making or changing a view.
    m_collector = std::make_unique<FrameGarbageCollector>(*m_engine);
    EngineApp::set(*m_engine, m_model.get());
    // Clearing website data reaches the web engine's store, loaded for it when no page has shown
    // yet. The engine is reached by its invokable methods: the app doesn't link it.
    QQmlEngine *engine = m_engine.get();
    WebsiteData::install({[engine] {
                              if (QObject *web = WebModule::engineOf(*engine, true))
                                  QMetaObject::invokeMethod(web, "clearAllWebsiteData");
                          },
                          [engine](const QString &host) {
                              if (QObject *web = WebModule::engineOf(*engine, true))
                                  QMetaObject::invokeMethod(web, "clearSiteData", Q_ARG(QString, host));
                          }});
    // Without the engine loaded no page shows anything a forward carried.
    m_model->pageForwardTurnedOff = [engine](const QUuid &serverID, int port) {
        if (QObject *web = WebModule::engineOf(*engine, false))
            QMetaObject::invokeMethod(web, "forwardTurnedOff", Q_ARG(QUuid, serverID), Q_ARG(int, port));
    };
    m_windows = std::make_unique<WindowManager>(*m_engine, m_model.get());
    m_model->openSettings = [windows = m_windows.get()](const QString &page) { windows->openSettings(page); };
    // The sidebar and the servers overview.
    m_windows->setSidebar(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/SidebarView.qml")));
    m_windows->setOverview(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/ServersOverview.qml")));
    // A server's page.
    m_windows->setServerPage(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/ServerPages/ServerDetail.qml")));
    // The SSH Keys page and the access grid in the main window's detail area.
    m_windows->setModuleView(QStringLiteral("keysPage"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/KeysView.qml")));
    m_windows->setModuleView(QStringLiteral("accessPage"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/AccessGridView.qml")));
    // The sidebar's banners about keys between devices.
    m_windows->setModuleView(QStringLiteral("keyBanners"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/KeyBanners.qml")));
    // A web entry's live page, in the main window's detail area and in a chat's side pane: a host
    // that asks for the page view of the web module, which is loaded then.
    m_windows->setModuleView(QStringLiteral("browserPage"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Window/WebPageHost.qml")));
    m_windows->setModuleView(QStringLiteral("webPage"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Web/WebPageView.qml")),
                             [] { return WebModule::load(); });
    // A main window on screen starts the app's background work and hands the model to the delegate.
    m_windows->startsBackgroundWork = background;
    m_windows->handOver = [d = m_delegate.get(), m = m_model.get()] { d->attach(m); };
    // The tunnel polls its status often only while a window of the app can be seen.
    connect(m_windows.get(), &WindowManager::appVisibleChanged, m_model.get(),
            [m = m_model.get()](bool visible) { m->occlusionChanged(visible); });
    connect(m_engine.get(), &QQmlEngine::quit, qGuiApp, &QCoreApplication::quit);
    // The menus' keys also while a reply's read-only text has the keyboard.
    qGuiApp->installEventFilter(new ReadOnlyTextKeys(this));
}

void AppShell::lookAtKeyring()
{
    switch (KeyringProbe::look()) {
    case KeyringProbe::Finding::locked:
        qCInfo(lcVault, "the keyring is locked: nothing is read from it until it is unlocked");
        KeyringState::shared().refused(KeyringState::Status::locked);
        break;
    case KeyringProbe::Finding::absent:
        qCInfo(lcVault, "no keyring runs on this desktop");
        KeyringState::shared().refused(KeyringState::Status::absent);
        break;
    case KeyringProbe::Finding::unknown:
        // The first call may start the keyring and ask the person for a password: it waits for
        // the window, and runs away from it.
        qCInfo(lcVault, "the keyring is read once the window shows");
        KeyringState::shared().deferUntilWindow();
        break;
    case KeyringProbe::Finding::unlocked:
        break;
    }
}

AppShell::~AppShell()
{
    // Windows first (they read the model), then the engine, then the model.
    if (m_model)
        m_model->openSettings = nullptr;
    WebsiteData::install({});
    m_windows.reset();
    m_collector.reset();
    m_engine->setIncubationController(nullptr);
    m_engine.reset();
    m_model.reset();
}

QQuickWindow *AppShell::openMain()
{
    QQuickWindow *window = m_windows->openMain();
    if (!window) {
        qCCritical(lcApp, "the main window could not be loaded");
        return window;
    }
    // A keyring read put off at start is read once the window has drawn itself.
    if (KeyringState::shared().deferred())
        connect(
            window, &QQuickWindow::frameSwapped, m_model.get(),
            [model = m_model.get()] {
                QMetaObject::invokeMethod(
                    model, [model] { model->deviceKeys().keyring().startAfterWindow(); }, Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
    return window;
}
