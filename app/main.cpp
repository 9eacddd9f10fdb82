#include "app/shell/AppShell.h"
#include "core/AppInfo.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/SingleInstance.h"
#include "servers/BundledDaemon.h"
#include "ui/Theme.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickStyle>
#include <QQuickWindow>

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
    // The look follows the desktop's light or dark preference, unless the person chose one.
    Theme::instance()->followDesktop();

    // One app per profile: a second start brings the running app's window to the front and ends
    // before it reads any store.
    SingleInstance instance(AppPaths::appSupport());
    if (!instance.claim()) {
        if (instance.raiseRunning())
            return 0;
        std::fprintf(stderr, "Vantle is already running with the data folder %s, but it doesn't answer.\n",
                     qPrintable(AppPaths::appSupport()));
        return 1;
    }

    // Set Up installs the daemon this app carries.
    DaemonReleaseSource::setLoader(BundledDaemon::loader());
    AppShell shell;

    QElapsedTimer qmlLoad;
    qmlLoad.start();
    QQuickWindow *window = shell.openMain();
    const qint64 qmlLoadMs = qmlLoad.elapsed();
    if (!window)
        return 1;
    QPointer<QQuickWindow> front = window;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &shell, [&shell, &front] {
        qCInfo(lcApp, "A later start on this profile asked for the window: it comes to the front.");
        if (!front)
            front = shell.openMain();
        if (!front)
            return;
        front->show();
        front->raise();
        front->requestActivate();
    });
    if (qEnvironmentVariableIsSet("VANTLE_STARTUP_PROBE"))
        probeFirstFrame(window, sinceMain, qmlLoadMs);
    return app.exec();
}
