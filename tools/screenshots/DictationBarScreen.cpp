/*
 * Records a fake dictation on a manual clock, shows it in a small QML window, and grabs that
 * window once while recording and once while transcribing. The recording is complete before the
 * window exists, so the bar opens on a full level history.
 */
#include "DictationBarScreen.h"

#include "chat/composer/Dictation.h"
#include "core/Clock.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

#include <cmath>
#include <cstdio>
#include <memory>

namespace DictationBarScreen {

int render(const Grab &grab)
{
    ScopedManualClock time;
    auto audio = std::make_shared<FakeAudioInput>();
    auto recognizer = std::make_shared<FakeSpeechRecognizer>();
    // A promise that nothing here resolves, so the recogniser stays busy and the transcribing
    // state lasts long enough to be drawn.
    recognizer->hold = Promise<void>();
    Dictation dictation(Dictation::Services{audio, recognizer, {}});
    QCoro::waitFor(dictation.start(std::nullopt, {}));
    if (!dictation.isRecording()) {
        std::fprintf(stderr, "dictation-bar: the dictation did not start\n");
        return 1;
    }
    // Seven seconds of syllables: loud and quiet in turn.
    for (int i = 0; i < 140; ++i) {
        // The level runs between -42 and -6: the second factor swings from 0.2 to 1.0, and at i =
        // 0 the sine is 0, giving -42. It is set before the clock moves, so that step's sample
        // reads it.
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
    // Kept in a variable and not awaited, since waiting on the held recogniser would block here.
    auto finishing = dictation.finish();
    settle(400);
    grab(window, QStringLiteral("dictation-bar-transcribing"));
    // Ends the pending transcription before the locals it uses are destroyed.
    dictation.cancel();
    return 0;
}

} // namespace DictationBarScreen
