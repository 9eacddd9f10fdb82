// Renders the app's screens offscreen to PNG files for review: vantle-screenshots <out-folder>.
//
// Each screen is drawn in a few themes and appearances. The app's settings live in a temporary
// home, so the user's own are never read or changed.

#include "chat/composer/Dictation.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <cmath>
#include <cstdio>
#include <memory>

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

// Grabs `window` in every look into <out>/<name>-<look>.png; the number of failures.
int grabLooks(QQuickWindow *window, const QDir &out, const QString &name)
{
    int failures = 0;
    for (const Look &look : looks) {
        Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
        Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
        settle(150);
        const QImage image = window->grabWindow();
        const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(name, QString::fromLatin1(look.suffix)));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return failures;
}

// The composer's dictation bar while it records a few seconds of speech, and while it transcribes.
// The recorder and recogniser are stand-ins on a manual clock, so the pictures are the same on
// every run.
int renderDictationBar(const QDir &out)
{
    ScopedManualClock time;
    auto audio = std::make_shared<FakeAudioInput>();
    auto recognizer = std::make_shared<FakeSpeechRecognizer>();
    recognizer->hold = Promise<void>();
    Dictation dictation(Dictation::Services{audio, recognizer, {}});
    QCoro::waitFor(dictation.start(std::nullopt, {}));
    if (!dictation.isRecording()) {
        std::fprintf(stderr, "dictation-bar: the dictation did not start\n");
        return 1;
    }
    // Seven seconds of syllables: loud and quiet in turn.
    for (int i = 0; i < 140; ++i) {
        audio->last->power = -42 + 36 * std::abs(std::sin(i * 0.45)) * (0.6 + 0.4 * std::sin(i * 0.11));
        time.clock.advanceSeconds(Dictation::sampleInterval);
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Vantle.Ui
import Vantle.Composer

AppWindow {
    id: window

    property Dictation dictation
    width: 440
    height: 54
    visible: true

    DictationBar {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 12
        dictation: window.dictation
    }
}
)",
                      QUrl(QStringLiteral("qrc:/screenshots/DictationBarWindow.qml")));
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("dictation"), QVariant::fromValue(&dictation)}}));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "dictation-bar: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    int failures = grabLooks(window, out, QStringLiteral("dictation-bar-recording"));
    time.clock.advanceSeconds(Dictation::sampleInterval / 2);
    auto finishing = dictation.finish();
    settle(400);
    failures += grabLooks(window, out, QStringLiteral("dictation-bar-transcribing"));
    dictation.cancel();
    return failures;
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
        failures += grabLooks(window, out, QString::fromLatin1(screen.name));
    }
    failures += renderDictationBar(out);
    return failures == 0 ? 0 : 1;
}
