#include "account/SyncService.h"
#include "app/model/AppDelegate.h"
#include "app/model/AppModel.h"
#include "app/model/PushRegistrar.h"
#include "app/shell/AppShell.h"
#include "app/shell/LinkHandler.h"
#include "app/shell/ReceiverStart.h"
#include "app/shell/WindowClass.h"
#include "app/window/views/WindowManager.h"
#include "browser/WebEngineStart.h"
#include "core/AppInfo.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/ProgramPlaces.h"
#include "core/SingleInstance.h"
#include "core/TaskHandle.h"
#include "servers/BundledDaemon.h"
#include "ui/Theme.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>
#include <optional>

#include <sys/utsname.h>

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

// Where this app finds its helpers and carried copies, one "name path state" line each (the
// package's check reads it).
void printPlaces()
{
    const ProgramPlaces::Places places = ProgramPlaces::current();
    const auto line = [](const char *name, const QString &path, bool found) {
        std::printf("%s %s %s\n", name, qPrintable(path), found ? "found" : "missing");
    };
    std::printf("layout %s\n", places.installed ? "installed" : "build");
    line("app", places.app, QFileInfo(places.app).isExecutable());
    for (const char *helper : {"vantle-tunnel", "vantle-notify"}) {
        const QString path = ProgramPlaces::helper(QString::fromLatin1(helper));
        line(helper, path, QFileInfo(path).isExecutable());
    }
    // The daemon for this machine's platform, verified against its signed manifest.
    utsname system{};
    uname(&system);
    const QString platform = QStringLiteral("Linux ") + QString::fromLatin1(system.machine);
    line("vantled", ProgramPlaces::carried(QStringLiteral("vantled")), BundledDaemon::has(platform));
    const QString service = ProgramPlaces::carried(QStringLiteral("vantle-service"));
    line("vantle-service", service, QFileInfo(service + QStringLiteral("/manifest.json")).isFile());
}

// A clicked link: a new device's pairing link opens Settings → Account with Add Device checking
// it; any other link only brings the window forward.
void openLink(AppShell &shell, const QString &link)
{
    if (!LinkHandler::isPairingLink(link)) {
        qCInfo(lcApp, "A link that asks for nothing this app does was ignored.");
        return;
    }
    qCInfo(lcApp, "A clicked pairing link opens Add Device in Settings → Account.");
    shell.model().sync().setPendingPairingLink(link);
    shell.windows().openSettings(QStringLiteral("account"));
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();

    // Asked what it takes, it says so and starts nothing (no display needed).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: vantle [LINK]\n"
                        "  LINK                a vantle: link to open (a pairing or chat link)\n"
                        "  --notification JSON opens what a clicked notification names (the receiver passes it)\n"
                        "  --version           prints the version\n"
                        "  --places            prints where it finds its helper programs and carried copies\n"
                        "The data folder is $VANTLE_HOME when set.\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--places") == 0) {
            QCoreApplication places(argc, argv);
            printPlaces();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Vantle %s\n", qPrintable(AppInfo::shortVersion()));
            return 0;
        }
    }

    // Qt WebEngine is readied before the application object exists; it is loaded with the first
    // web page.
    WebEngineStart::prepare();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vantle"));
    QGuiApplication::setApplicationVersion(AppInfo::shortVersion());
    QGuiApplication::setDesktopFileName(AppInfo::bundleIdentifier());
    // Docks tie its windows to the menu entry by the entry's id.
    WindowClass::install(app, AppInfo::bundleIdentifier());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // The look follows the desktop's light or dark preference, unless the person chose one.
    Theme::instance()->followDesktop();

    // One app per profile: a second start brings the running app's window to the front and ends
    // before it reads any store.
    SingleInstance instance(AppPaths::appSupport());
    const auto opening = AppDelegate::notificationArgument(QCoreApplication::arguments());
    const auto link = LinkHandler::linkArgument(QCoreApplication::arguments());
    if (!instance.claim()) {
        if (opening ? instance.openInRunning(*opening) : link ? instance.openLinkInRunning(*link) : instance.raiseRunning())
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
    QObject::connect(&instance, &SingleInstance::openRequested, &shell,
                     [&shell](const QByteArray &json) { shell.delegate().openClicked(json); });
    QObject::connect(&instance, &SingleInstance::linkRequested, &shell,
                     [&shell](const QString &clicked) { openLink(shell, clicked); });
    if (opening)
        shell.delegate().openClicked(*opening);
    if (link)
        openLink(shell, *link);
    // An installed app's package brings its desktop entry, which takes vantle: links; a build
    // folder's app writes one of its own for the person.
    if (!ProgramPlaces::current().installed)
        LinkHandler::registerForLinks(QCoreApplication::applicationFilePath());
    PushRegistrar &push = shell.model().push();
    if (push.target())
        ReceiverStart::ensure();
    QObject::connect(&push, &PushRegistrar::targetChanged, &shell, [] { ReceiverStart::ensure(); });
    if (qEnvironmentVariableIsSet("VANTLE_STARTUP_PROBE"))
        probeFirstFrame(window, sinceMain, qmlLoadMs);
    return app.exec();
}
