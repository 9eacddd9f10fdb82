// Renders the app's screens offscreen to PNG files for review: vantle-screenshots <out-folder>.
//
// Each screen is drawn in a few themes and appearances. The app's settings live in a temporary
// home, so the user's own are never read or changed.

#include "core/Defaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

struct Screen {
    const char *name; // file name stem
    const char *url;  // the QML file of the window
};

struct Look {
    const char *suffix;
    const char *themeColor;
    const char *appearance;
};

// Screens later views add to.
const Screen screens[] = {
    {"main-window", "qrc:/qt/qml/Vantle/App/MainWindow.qml"},
};

const Look looks[] = {
    {"light", "neutral", "light"},
    {"dark", "neutral", "dark"},
    {"fern-light", "fern", "light"},
    {"ocean-dark", "ocean", "dark"},
};

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out-folder>\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");

    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    int failures = 0;
    for (const Screen &screen : screens) {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QString::fromLatin1(screen.url)));
        auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                      : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded\n", screen.name);
            ++failures;
            continue;
        }
        window->show();
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            const QImage image = window->grabWindow();
            const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(screen.name),
                                                                             QString::fromLatin1(look.suffix)));
            if (image.isNull() || !image.save(path)) {
                std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    return failures == 0 ? 0 : 1;
}
