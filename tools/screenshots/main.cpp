// Renders the app's screens offscreen to PNG files for review: vantle-screenshots <out-folder>.
//
// Each screen is drawn in a few themes and appearances. The app's settings live in a temporary
// home, so the user's own are never read or changed.

#include "chat/composer/Dictation.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/DiffData.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"
#include "testing/SampleChat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <cmath>
#include <cstdio>
#include <functional>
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

// A chat holding every kind of transcript item, all of its rows laid out in one tall window.
const char *transcriptWindow = R"(
import QtQuick
import Vantle.Ui
import Vantle.Transcript
AppWindow {
    id: window
    required property TranscriptContext transcript
    width: 760
    height: list.contentHeight + 40
    TranscriptList {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        context: window.transcript
    }
}
)";

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits (at most a few seconds) until every diff in the window has its lines: they are worked
// out away from the main thread.
void awaitDiffs(QQuickWindow *window)
{
    const auto pending = [window] {
        QList<QQuickItem *> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *at = items.takeLast();
            for (const DiffData *diff : at->findChildren<DiffData *>(Qt::FindDirectChildrenOnly))
                if (!diff->ready())
                    return true;
            items += at->childItems();
        }
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    while (pending() && timer.elapsed() < 5000)
        settle(20);
}

// The composer's dictation bar while it records a few seconds of speech, and while it transcribes;
// `grab` saves the window in every look under a name. The recorder and recogniser are stand-ins
// on a manual clock, so the pictures are the same on every run. The number of failures.
int renderDictationBar(const std::function<void(QQuickWindow *, const QString &)> &grab)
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
                      QUrl(QStringLiteral("file:///screenshots/DictationBar.qml")));
    std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                                           {{QStringLiteral("dictation"), QVariant::fromValue(&dictation)}})
                                                     : nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "dictation-bar: the window could not be loaded: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    grab(window, QStringLiteral("dictation-bar-recording"));
    auto finishing = dictation.finish();
    settle(400);
    grab(window, QStringLiteral("dictation-bar-transcribing"));
    dictation.cancel();
    return 0;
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
    const auto save = [&](QQuickWindow *window, const QString &stem, const Look &look) {
        const QImage image = window->grabWindow();
        const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(stem, QString::fromLatin1(look.suffix)));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    };
    {
        SampleConnection connection;
        const auto chat = SampleChat::model(connection);
        TranscriptContext context;
        context.setSession(chat.get());
        context.setInChat(true);
        // Every stretch open, and the cards of a command and of an edit with their output and diff.
        context.setSharesOpenTools(true);
        context.setToolOpen(QStringLiteral("tool:run-1"), true);
        context.setToolOpen(QStringLiteral("tool:edit-1"), true);
        QVariantMap openWork;
        for (const TranscriptRow &row : chat->settledRows() + chat->liveRows())
            if (row.isWork())
                openWork.insert(row.id(), true);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(transcriptWindow, QUrl(QStringLiteral("file:///screenshots/Transcript.qml")));
        std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                                               {{QStringLiteral("transcript"), QVariant::fromValue(&context)}})
                                                         : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            std::fprintf(stderr, "transcript: the window could not be loaded: %s\n", qPrintable(component.errorString()));
            ++failures;
        } else {
            if (QObject *list = window->findChild<QObject *>(QStringLiteral("transcriptList")))
                list->setProperty("openWork", openWork);
            window->show();
            for (const Look &look : looks) {
                Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                settle(100);
                awaitDiffs(window);
                settle(300);
                save(window, QStringLiteral("transcript"), look);
            }
        }
    }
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
            save(window, QString::fromLatin1(screen.name), look);
        }
    }
    failures += renderDictationBar([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            save(window, stem, look);
        }
    });
    return failures == 0 ? 0 : 1;
}
