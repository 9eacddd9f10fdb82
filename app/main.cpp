#include "app/model/AppModel.h"
#include "app/model/TypedCommands.h"
#include "app/model/VantleApp.h"
#include "chat/composer/Dictation.h"
#include "core/AppInfo.h"
#include "core/Log.h"
#include "servers/ServerStore.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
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

    // Every store from its file, then the one app model with all of them.
    const std::unique_ptr<AppModel> model = VantleApp::makeModel();
    model->systemBrowser = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    model->typedCommands().copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, model.get(), [m = model.get()] { m->store().saveNow(); });
    // Recordings of dictations a previous run could not finish.
    Dictation::removeLeftoverRecordings();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QElapsedTimer qmlLoad;
    qmlLoad.start();
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/App/MainWindow.qml")));
    const qint64 qmlLoadMs = qmlLoad.elapsed();
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        qCCritical(lcApp, "the main window could not be loaded");
        return 1;
    }
    if (qEnvironmentVariableIsSet("VANTLE_STARTUP_PROBE"))
        probeFirstFrame(window, sinceMain, qmlLoadMs);
    window->show();
    // The root view's first task: every saved server's connection starts.
    QTimer::singleShot(0, model.get(), [m = model.get()] { m->connectAll(); });
    return app.exec();
}
