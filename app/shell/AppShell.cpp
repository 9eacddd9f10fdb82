#include "app/shell/AppShell.h"

#include "app/model/AppDelegate.h"
#include "app/model/AppModel.h"
#include "app/model/TypedCommands.h"
#include "app/model/VantleApp.h"
#include "app/window/views/WindowManager.h"
#include "chat/composer/Dictation.h"
#include "core/AppInfo.h"
#include "core/Log.h"
#include "core/notify/DesktopNotifications.h"
#include "servers/views/EngineApp.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

AppShell::AppShell()
    : AppShell(nullptr, true)
{
}

AppShell::AppShell(std::unique_ptr<AppModel> model, bool background)
    : m_delegate(std::make_unique<AppDelegate>())
    , m_notifications(std::make_unique<DesktopNotifications>())
{
    // The process-level callbacks come first: a clicked notification or a push token that arrives
    // before the main window is kept until the window hands the model over.
    m_notifications->desktopEntry = AppInfo::bundleIdentifier();
    m_delegate->listen(*m_notifications);
    m_delegate->applicationDidFinishLaunching();

    // Every store from its file, then the one app model with all of them.
    m_model = model ? std::move(model) : VantleApp::makeModel();
    m_model->systemBrowser = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_model->typedCommands().copyToClipboard = [](const QString &text) {
        QGuiApplication::clipboard()->setText(text);
    };
    connect(qGuiApp, &QCoreApplication::aboutToQuit, m_delegate.get(),
            [d = m_delegate.get()] { d->applicationWillTerminate(); });
    // Coming to the front reconnects dropped servers.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_model.get(), [m = m_model.get()](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m->applicationBecameActive();
    });
    // Recordings of dictations a previous run could not finish.
    Dictation::removeLeftoverRecordings();

    // Every window lives in one engine that knows the model; the window manager makes them.
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    EngineApp::set(*m_engine, m_model.get());
    m_windows = std::make_unique<WindowManager>(*m_engine, m_model.get());
    // The sidebar, the servers overview and the server colour and icon sheets.
    m_windows->setSidebar(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/SidebarView.qml")));
    m_windows->setOverview(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/ServersOverview.qml")));
    m_windows->setSheetView(QStringLiteral("color"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/ServerColorSheet.qml")));
    m_windows->setSheetView(QStringLiteral("icon"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/ServerIconSheet.qml")));
    // A main window on screen starts the app's background work and hands the model to the delegate.
    m_windows->startsBackgroundWork = background;
    m_windows->handOver = [d = m_delegate.get(), m = m_model.get()] { d->attach(m); };
    // The tunnel polls its status often only while a window of the app can be seen.
    connect(m_windows.get(), &WindowManager::appVisibleChanged, m_model.get(),
            [m = m_model.get()](bool visible) { m->occlusionChanged(visible); });
    connect(m_engine.get(), &QQmlEngine::quit, qGuiApp, &QCoreApplication::quit);
}

AppShell::~AppShell()
{
    // Windows first (they read the model), then the engine, then the model.
    m_windows.reset();
    m_engine.reset();
    m_model.reset();
}

QQuickWindow *AppShell::openMain()
{
    QQuickWindow *window = m_windows->openMain();
    if (!window)
        qCCritical(lcApp, "the main window could not be loaded");
    return window;
}
