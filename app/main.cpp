#include "app/model/AppDelegate.h"
#include "app/model/AppModel.h"
#include "app/model/TypedCommands.h"
#include "app/model/VantleApp.h"
#include "app/window/views/WindowManager.h"
#include "chat/composer/Dictation.h"
#include "core/AppInfo.h"
#include "core/Log.h"
#include "core/notify/DesktopNotifications.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>

namespace {

// With VANTLE_STARTUP_PROBE set, the app reports when the main window's first frame is on screen
// and quits: "first-frame <ms since main> qml-load <ms>". The start-up benchmark reads it.
void probeFirstFrame(QQuickWindow *window, const QElapsedTimer &sinceMain, qint64 qmlLoadMs)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&sinceMain, qmlLoadMs] {
            std::fprintf(stderr, "first-frame %lld qml-load %lld\n", static_cast<long long>(sinceMain.elapsed()),
                         static_cast<long long>(qmlLoadMs));
            std::fflush(stderr);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vantle"));
    QGuiApplication::setApplicationVersion(AppInfo::shortVersion());
    QGuiApplication::setDesktopFileName(AppInfo::bundleIdentifier());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    // The process-level callbacks come first: a clicked notification or a push token that arrives
    // before the main window is kept until the window hands the model over.
    AppDelegate delegate;
    DesktopNotifications notifications;
    notifications.desktopEntry = AppInfo::bundleIdentifier();
    delegate.listen(notifications);
    delegate.applicationDidFinishLaunching();

    // Every store from its file, then the one app model with all of them.
    const std::unique_ptr<AppModel> model = VantleApp::makeModel();
    model->systemBrowser = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    model->typedCommands().copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    // Coming to the front reconnects dropped servers.
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, model.get(),
                     [m = model.get()](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             m->applicationBecameActive();
                     });
    // Recordings of dictations a previous run could not finish.
    Dictation::removeLeftoverRecordings();

    // Every window lives in one engine that knows the model; the window manager makes them.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    EngineApp::set(engine, model.get());
    WindowManager windows(engine, model.get());
    // The sidebar, the servers overview and the server colour and icon sheets.
    windows.setSidebar(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/SidebarView.qml")));
    windows.setOverview(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/ServersOverview.qml")));
    windows.setSheetView(QStringLiteral("color"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/ServerColorSheet.qml")));
    windows.setSheetView(QStringLiteral("icon"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/ServerIconSheet.qml")));
    // A main window on screen starts the app's background work (every saved server connects, the
    // watchers and the rest keeper start, ...) and hands the model to the delegate.
    windows.startsBackgroundWork = true;
    windows.handOver = [&delegate, m = model.get()] { delegate.attach(m); };
    // The tunnel polls its status often only while a window of the app can be seen.
    QObject::connect(&windows, &WindowManager::appVisibleChanged, model.get(),
                     [m = model.get()](bool visible) { m->occlusionChanged(visible); });
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit);

    QElapsedTimer qmlLoad;
    qmlLoad.start();
    QQuickWindow *window = windows.openMain();
    const qint64 qmlLoadMs = qmlLoad.elapsed();
    if (!window) {
        qCCritical(lcApp, "the main window could not be loaded");
        return 1;
    }
    if (qEnvironmentVariableIsSet("VANTLE_STARTUP_PROBE"))
        probeFirstFrame(window, sinceMain, qmlLoadMs);
    return app.exec();
}
