// The composer of a chat in its states (empty, typed, with attachments, the slash menu, a
// problem, a repeat and its options, dictating), each drawn in a window of its own.

#include "ComposerShots.h"

#include "Shooter.h"

#include "chat/composer/ComposerBar.h"
#include "chat/composer/ComposerServer.h"
#include "chat/composer/Dictation.h"
#include "chat/composer/PastedTextRules.h"
#include "chat/session/SessionModel.h"
#include "core/Defaults.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The chat's server as the composer reads it: a connected daemon that repeats messages.
class ScreenServer : public ComposerServer {
public:
    using ComposerServer::ComposerServer;
    std::optional<QString> daemonVersion() const override { return QStringLiteral("0.6.0"); }
    // With the link up and the four states below it false, no connection trouble is reported to
    // the composer, so each picture shows the state its own row sets up.
    Link link() const override { return Link::connected; }
    bool waitingForUnlock() const override { return false; }
    bool reconnecting() const override { return false; }
    bool needsLogin() const override { return false; }
    bool hasServerRecord() const override { return true; }
    // No message has a schedule yet, so the repeat pictures show a repeat being set up and not one
    // that exists.
    bool hasSchedule(const QString &) const override { return false; }
    // Finishes at once without making anything. It still has to be a coroutine, hence the bare
    // co_return, because the caller may await the task.
    QCoro::Task<void> createRepeat(QString, QString, ScheduleEvery, bool) override { co_return; }
    void requestLogIn() override {}
};

// Starts a dictation of the composer on stand-ins for the microphone and the recogniser.
void startDictating(ComposerBar &bar)
{
    // Held by a shared pointer here as well as in the services, so that the fake input can still
    // be reached once the dictation has started.
    auto audio = std::make_shared<FakeAudioInput>();
    auto *dictation = new Dictation(Dictation::Services{audio, std::make_shared<FakeSpeechRecognizer>(), {}}, &bar);
    bar.speech().setDictation(dictation);
    // Blocks until the start has run to its end while events are still handled. The lines after it
    // can therefore count on a dictation that has been started.
    QCoro::waitFor(dictation->start(std::nullopt, {}));
    // `last` is checked because it may be null. The level is set by hand, as no real sound comes
    // in to give one.
    if (audio->last)
        audio->last->power = -14;
}

// The composer of a chat in one of its states, drawn in a window of its own.
struct ComposerScreen {
    // `name` is also the name the picture is shot under. `set` receives a model and a bar made for
    // this screen alone, so it need not undo anything.
    const char *name;
    std::function<void(SessionModel &, ComposerBar &)> set;
};

// Returns a 240 by 160 picture as encoded PNG bytes, the form an image attachment takes here. The
// gradient runs from corner to corner, so two colours are enough to tell the samples apart.
QByteArray samplePicture(QColor from, QColor to)
{
    QImage image(240, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 240, 160);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    // Ends the painting before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// The rows do not build on each other, as each one starts from a fresh composer. A new state can
// be added anywhere, but it has to set everything it needs.
const ComposerScreen composerScreens[] = {
    {"composer-empty", [](SessionModel &, ComposerBar &) {}},
    {"composer-text",
     [](SessionModel &model, ComposerBar &) {
         model.setComposerText(QStringLiteral("Can you look at why the nightly build fails on the arm runners?"));
     }},
    {"composer-attachments",
     [](SessionModel &model, ComposerBar &) {
         model.setComposerText(QStringLiteral("Here is the log and the screenshots."));
         model.setComposerImages({ImageAttachment{QUuid::createUuid(), "image/png", samplePicture(Qt::darkCyan, Qt::yellow)},
                                  ImageAttachment{QUuid::createUuid(), "image/png", samplePicture(Qt::darkBlue, Qt::magenta)}});
         // The contents are filler of a chosen length, 48000 and 900 bytes, so that one file is
         // large and the other small. The long name of the first tests how a chip copes with it.
         model.setComposerFiles(
             {FileAttachment{QUuid::createUuid(), "build-failure-report-2026-12-16.txt", "text/plain", QByteArray(48000, 'x')},
              FileAttachment{QUuid::createUuid(), "config.yaml", "text/yaml", QByteArray(900, 'y')}});
         // The line is 21 characters long with its line break, so 420 of them make a paste of 8820
         // characters, far more than one would type.
         model.setComposerPastes({PastedTextRules::make(QString("error: linker failed\n").repeated(420))});
     }},
    {"composer-slash",
     [](SessionModel &model, ComposerBar &) {
         // Between them the commands cover the shapes an entry can have: with a description,
         // without one (`cost`), and with a hint for its input (`review`).
         model.setCommands(
             {SlashCommand{"compact", QStringLiteral("Summarise the chat so far"), std::nullopt},
              SlashCommand{"clear", QStringLiteral("Start over"), std::nullopt}, SlashCommand{"cost", std::nullopt, std::nullopt},
              SlashCommand{"review", QStringLiteral("Review a pull request"), SlashCommand::Input{QStringLiteral("<number>")}}});
         // Three of the four names, compact, clear and cost, begin with the typed letter; review
         // does not.
         model.setComposerText(QStringLiteral("/c"));
     }},
    {"composer-problem",
     [](SessionModel &model, ComposerBar &bar) {
         model.setComposerText(QStringLiteral("Try again please"));
         model.setProblem(QStringLiteral("That file isn't an image Vantle can send."));
         bar.setGoalLit(true);
     }},
    {"composer-repeat",
     [](SessionModel &model, ComposerBar &bar) {
         model.setComposerText(QStringLiteral("Summarise yesterday's failed builds."));
         model.setComposerImages({ImageAttachment{QUuid::createUuid(), "image/png", samplePicture(Qt::darkGreen, Qt::cyan)}});
         bar.repeat().setRepeatLit(true);
     }},
    {"composer-repeat-options",
     [](SessionModel &model, ComposerBar &bar) {
         // The same text as in the picture before, without the image, so that the two differ
         // mainly in the open options.
         model.setComposerText(QStringLiteral("Summarise yesterday's failed builds."));
         bar.repeat().setRepeatLit(true);
         // The options belong to a repeat, so the repeat is lit first.
         bar.repeat().setShowingRepeatOptions(true);
     }},
    {"composer-dictating", [](SessionModel &, ComposerBar &bar) { startDictating(bar); }},
};

const char composerWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Composer
AppWindow {
    width: 640
    height: 300
    visible: true
    ComposerBarView {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        bar: composerBar
    }
}
)";

} // namespace

namespace ComposerShots {

void run(Shooter &shooter)
{
    for (const ComposerScreen &screen : composerScreens) {
        // The order of these declarations matters. They are destroyed in reverse, so the engine
        // and its window go before the bar they show, and the bar goes before the server and the
        // model it points to.
        SessionModel model(nullptr, std::nullopt);
        // The model is made without a connection, so it has to be told that it is attached.
        model.setIsAttached(true);
        ScreenServer composerServer;
        ComposerBar bar(&model, &composerServer, QStringLiteral("box"), &Defaults::shared());
        // The state is in place before the window is loaded, so the composer comes up in it and no
        // change has to be waited for.
        screen.set(model, bar);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to come before loadData, because the QML reads `composerBar` while it is being
        // loaded.
        engine.rootContext()->setContextProperty(QStringLiteral("composerBar"), &bar);
        engine.loadData(composerWindow);
        // A failed load leaves the engine without root objects, and `first()` must not be called
        // on an empty list. The engine owns the window, so the pointer is good until the end of
        // this round.
        auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded\n", screen.name);
            // The failure is recorded with the shooter, as this function returns nothing, and the
            // remaining states are still drawn.
            shooter.fail();
            continue;
        }
        shooter.shoot(window, QString::fromLatin1(screen.name), 250);
    }
}

} // namespace ComposerShots
