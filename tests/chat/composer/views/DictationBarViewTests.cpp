/*
 * Tests the dictation bar at two levels: as a loaded view driven by a real Dictation, and as plain
 * functions for its elapsed text, waveform bars and shimmer. The fixture gives the Dictation a
 * fake microphone and a fake recognizer, so a test decides which levels arrive and when a
 * transcription ends. A view test starts a recording, moves the manual clock and, where needed,
 * finishes and then releases the recognizer. The waveform and shimmer functions take their time as
 * an argument and need no clock.
 */
#include "chat/composer/Dictation.h"
#include "chat/composer/views/DictationBarState.h"
#include "chat/composer/views/DictationWaveform.h"
#include "chat/composer/views/ShimmerText.h"
#include "core/Clock.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"

#include "ViewTest.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

using Bar = DictationWaveform::Bar;

class DictationBarTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // A fresh promise that nobody has fulfilled keeps the transcription pending, so the
        // transcribing state lasts until a test ends it.
        recognizer->hold = Promise<void>();
    }
    void TearDown() override
    {
        // Ends a recording or a held transcription before the base class tears down, so no test
        // leaves one running.
        dictation.cancel();
        ViewTest::TearDown();
    }

    void showRecording()
    {
        // Runs the event loop until the start has completed, so the view loads with a recording
        // already under way.
        QCoro::waitFor(dictation.start(std::nullopt, {}));
        ASSERT_TRUE(dictation.isRecording());
        ASSERT_NE(load(QStringLiteral("Vantle.Composer"), QStringLiteral("DictationBar"),
                       {{QStringLiteral("dictation"), QVariant::fromValue(&dictation)}}, QSize(400, 40)),
                  nullptr);
        root()->setProperty("width", 400);
        view_test::drain();
    }
    // Finishes the recording; the transcription waits for the recognizer's hold.
    void startTranscribing()
    {
        time.clock.advanceSeconds(1);
        // The task is kept in a member because it must outlive this helper: it stays suspended
        // until the hold is fulfilled.
        finishing = dictation.finish();
        view_test::drain();
        ASSERT_TRUE(dictation.isTranscribing());
    }
    QColor colorOf(const QString &name) const { return property(name, "color").value<QColor>(); }

    // Members are built in this order and destroyed in reverse. The manual clock is therefore in
    // place before the dictation exists, and the unfinished task goes before the dictation it
    // works on.
    ScopedManualClock time;
    std::shared_ptr<FakeAudioInput> audio = std::make_shared<FakeAudioInput>();
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    Dictation dictation{Dictation::Services{audio, recognizer, {}}};
    std::optional<QCoro::Task<std::optional<QString>>> finishing;
};

TEST_F(DictationBarTest, WhileRecordingTheWaveformMovesAndTheTimeCounts)
{
    showRecording();
    EXPECT_TRUE(visible(QStringLiteral("waveform")));
    EXPECT_TRUE(property(QStringLiteral("waveform"), "moving").toBool());
    EXPECT_EQ(property(QStringLiteral("waveform"), "label").toString(), QStringLiteral("Recording"));
    EXPECT_FALSE(visible(QStringLiteral("transcribing")));
    EXPECT_TRUE(visible(QStringLiteral("doneButton")));
    EXPECT_FALSE(visible(QStringLiteral("spinner")));
    EXPECT_EQ(text(QStringLiteral("elapsed")), QStringLiteral("0:00"));
    time.clock.advance(7300ms);
    EXPECT_EQ(text(QStringLiteral("elapsed")), QStringLiteral("0:07"));
    // 7,300 ms and 82,700 ms add up to 90,000 ms, shown as 1:30. The label follows the clock
    // directly, with no event processing in between.
    time.clock.advance(82700ms);
    EXPECT_EQ(text(QStringLiteral("elapsed")), QStringLiteral("1:30"));
    // The levels reach the waveform.
    audio->last->power = 0;
    time.clock.advanceSeconds(0.05);
    view_test::drain();
    EXPECT_EQ(property(QStringLiteral("waveform"), "levels").value<QList<double>>().last(), 1.0);
}

TEST_F(DictationBarTest, EscapeDiscardsAndReturnFinishes)
{
    showRecording();
    // The root comes from QML, so its signals are named by string. Keys and buttons share the same
    // two signals, which is why each count goes from 1 to 2.
    QSignalSpy cancels(root(), SIGNAL(cancel()));
    QSignalSpy finishes(root(), SIGNAL(finish()));
    window()->requestActivate();
    view_test::drain();
    QTest::keyClick(window(), Qt::Key_Escape);
    QTest::keyClick(window(), Qt::Key_Return);
    view_test::drain();
    EXPECT_EQ(cancels.size(), 1);
    EXPECT_EQ(finishes.size(), 1);
    click(QStringLiteral("discard"));
    click(QStringLiteral("doneButton"));
    view_test::drain();
    EXPECT_EQ(cancels.size(), 2);
    EXPECT_EQ(finishes.size(), 2);
}

TEST_F(DictationBarTest, TranscribingTurnsDoneIntoASpinnerAndTheWaveformIntoALabel)
{
    showRecording();
    QSignalSpy finishes(root(), SIGNAL(finish()));
    QSignalSpy cancels(root(), SIGNAL(cancel()));
    startTranscribing();
    EXPECT_TRUE(visible(QStringLiteral("spinner")));
    EXPECT_FALSE(visible(QStringLiteral("doneButton")));
    EXPECT_FALSE(visible(QStringLiteral("elapsed")));
    EXPECT_TRUE(visible(QStringLiteral("transcribing")));
    EXPECT_EQ(text(QStringLiteral("transcribing")), QStringLiteral("Transcribing…"));
    EXPECT_FALSE(property(QStringLiteral("waveform"), "moving").toBool());
    EXPECT_EQ(property(QStringLiteral("waveform"), "label").toString(), QStringLiteral("Transcribing"));
    // The waveform fades out but keeps its place and the bar its height.
    EXPECT_TRUE(QTest::qWaitFor([&] { return property(QStringLiteral("waveform"), "opacity").toDouble() == 0; }));
    EXPECT_TRUE(item(QStringLiteral("waveform"))->isVisible());
    EXPECT_DOUBLE_EQ(item(QStringLiteral("waveform"))->height(), 26);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("waveformSlot"))->height(), 30);

    window()->requestActivate();
    view_test::drain();
    QTest::keyClick(window(), Qt::Key_Return);
    QTest::keyClick(window(), Qt::Key_Escape);
    view_test::drain();
    // Return must not finish a second time while the transcription runs, but Escape can still
    // cancel it.
    EXPECT_EQ(finishes.size(), 0);
    EXPECT_EQ(cancels.size(), 1);

    // When the transcription ends, the label fades away.
    recognizer->hold->fulfil();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !visible(QStringLiteral("transcribing")); }));
    EXPECT_FALSE(dictation.isTranscribing());
}

TEST_F(DictationBarTest, AtTheLimitTheTimeStaysAtTenMinutesInOrangeAndTheWaveformStops)
{
    showRecording();
    const QColor secondary = colorOf(QStringLiteral("elapsed"));
    // Half a second short of the limit the label still reads 9:59, because seconds are cut off and
    // not rounded.
    time.clock.advanceSeconds(599.5);
    EXPECT_EQ(text(QStringLiteral("elapsed")), QStringLiteral("9:59"));
    // The recorder reports the limit through the fake. The next step takes the clock to 600.1 s,
    // just past ten minutes.
    FakeAudioRecorder::reachLimit(*audio->last);
    time.clock.advanceSeconds(0.6);
    view_test::drain();
    EXPECT_TRUE(dictation.reachedLimit());
    EXPECT_EQ(text(QStringLiteral("elapsed")), QStringLiteral("10:00"));
    EXPECT_FALSE(property(QStringLiteral("waveform"), "moving").toBool());
    EXPECT_TRUE(visible(QStringLiteral("waveform")));
    const QColor warning = colorOf(QStringLiteral("elapsed"));
    EXPECT_NE(warning, secondary);
    // Bounds on red and blue accept a range of orange shades, so a small change of theme does not
    // break the test.
    EXPECT_GT(warning.red(), 200);
    EXPECT_LT(warning.blue(), 60);
    time.clock.advanceSeconds(30);
    EXPECT_EQ(text(QStringLiteral("elapsed")), QStringLiteral("10:00"));
}

TEST(DictationElapsedText, IsMinutesAndWholeSecondsUpToTenMinutes)
{
    // Parts of a second are dropped, so 599.99 stays at 9:59. Values are held between zero and ten
    // minutes: 900 gives 10:00 and -3 gives 0:00.
    const std::pair<double, const char *> cases[] = {{0, "0:00"},    {7.9, "0:07"},  {90, "1:30"}, {599.99, "9:59"},
                                                     {600, "10:00"}, {900, "10:00"}, {-3, "0:00"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(DictationBarState::elapsedText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(DictationWaveformDrawing, PlacesBarsFromTheRightEdge)
{
    const QSizeF slot(60, 26); // ten steps of 6 points
    // No levels: dots at 0.3, the rightmost touching the right border.
    QList<Bar> bars = DictationWaveform::draw({}, 0, false, 3, 3, slot, 100);
    ASSERT_EQ(bars.size(), 11);
    // A 3-point dot is centred in the 26-point height: (26 - 3) / 2 = 11.5.
    EXPECT_EQ(bars.first(), (Bar{QRectF(57, 11.5, 3, 3), 0.3}));
    for (const Bar &bar : bars)
        EXPECT_EQ(bar.opacity, 0.3);
    // A level of 0 is a bar as small as a dot, at full opacity; the newest level is rightmost.
    bars = DictationWaveform::draw({1.0, 0.0}, 0, false, 3, 3, slot, 100);
    EXPECT_EQ(bars[0], (Bar{QRectF(57, 11.5, 3, 3), 1.0}));
    // The older level sits one step of 6 to the left, at 51, and a level of 1 fills the whole
    // height from y = 0.
    EXPECT_EQ(bars[1], (Bar{QRectF(51, 0, 3, 26), 1.0}));
    EXPECT_EQ(bars[2].opacity, 0.3);
}

TEST(DictationWaveformDrawing, ScrollsOneStepBetweenSamplesOnlyWhileMoving)
{
    const QSizeF slot(60, 26);
    const QList<double> levels{0.5};
    // Half a sampling period after the sample: half a step to the left.
    EXPECT_NEAR(DictationWaveform::draw(levels, 10, true, 3, 3, slot, 10.025).first().rect.x(), 54, 1e-9);
    // The shift never passes one step.
    EXPECT_DOUBLE_EQ(DictationWaveform::draw(levels, 10, true, 3, 3, slot, 11).first().rect.x(), 51);
    // Standing still, time changes nothing.
    EXPECT_EQ(DictationWaveform::draw(levels, 10, false, 3, 3, slot, 10.025),
              DictationWaveform::draw(levels, 10, false, 3, 3, slot, 99));
}

TEST(DictationWaveformDrawing, DrawsOnlyWhatFits)
{
    // Narrower than one step: at most one slot.
    EXPECT_LE(DictationWaveform::draw({0.2, 0.4}, 0, false, 3, 3, QSizeF(5, 26), 0).size(), 1);
    // 200 levels in 30 steps: the newest 31.
    QList<double> levels;
    for (int i = 0; i < 200; ++i)
        levels.append(i / 200.0);
    // 180 points hold 30 steps of 6, plus one bar at the edge. Drawing starts from the newest
    // level, index 199, and ends at 199 - 30 = 169.
    const QList<Bar> bars = DictationWaveform::draw(levels, 0, false, 3, 3, QSizeF(180, 26), 0);
    ASSERT_EQ(bars.size(), 31);
    EXPECT_DOUBLE_EQ(bars.first().rect.height(), 199 / 200.0 * 26);
    EXPECT_DOUBLE_EQ(bars.last().rect.height(), 169 / 200.0 * 26);
    // With no bar width and no gap a step has no length, so nothing can be placed and the result
    // is empty.
    EXPECT_TRUE(DictationWaveform::draw(levels, 0, false, 0, 0, QSizeF(180, 26), 0).isEmpty());
}

TEST(ShimmerSweep, RunsFromBeforeTheTextToPastItEveryPeriod)
{
    // One period is 1.6 s, in which the phase climbs evenly by 1.8, from -0.4 to 1.4. Halfway, at
    // 0.8 s, it is 0.5, and at exactly 1.6 s it starts again.
    const std::pair<double, double> cases[] = {{0, -0.4}, {0.8, 0.5}, {1.6, -0.4}, {2.4, 0.5}, {1.599999, 1.4}};
    for (const auto &[t, phase] : cases)
        EXPECT_NEAR(ShimmerText::phase(t), phase, 1e-5) << t;
    // The bright band reaches 0.35 to either side of the phase, so a phase of 0.5 covers 0.15 to
    // 0.85.
    EXPECT_NEAR(ShimmerText::span(0.5).first, 0.15, 1e-12);
    EXPECT_NEAR(ShimmerText::span(0.5).second, 0.85, 1e-12);
    const QGradientStops stops = ShimmerText::stops(QColor(0, 0, 0));
    ASSERT_EQ(stops.size(), 3);
    // The colour itself stays and only its opacity changes: strongest in the middle of the band
    // and fainter at both ends.
    EXPECT_NEAR(stops[0].second.alphaF(), 0.35, 0.01);
    EXPECT_NEAR(stops[1].second.alphaF(), 0.85, 0.01);
    EXPECT_NEAR(stops[2].second.alphaF(), 0.35, 0.01);
}

class ShimmerViewTest : public ViewTest {
protected:
    ScopedManualClock time;

    // Red pixels (the still colour) and blue ones (the sweep's colour) in the picture.
    std::pair<int, int> colours(bool reduceMotion)
    {
        // The raw string stops right after "reduceMotion: ", and the value and the closing braces
        // are added behind it. That property therefore has to stay last in the source.
        loadSource(QByteArray(R"(
import QtQuick
import Vantle.Composer
Rectangle {
    width: 200; height: 40; color: "white"
    ShimmerText {
        objectName: "shimmer"; width: implicitWidth; height: implicitHeight
        text: "Transcribing…"; font.pixelSize: 24; color: "#0000ff"; secondaryColor: "#ff0000"
        reduceMotion: )")
                   + (reduceMotion ? "true" : "false") + "\n    }\n}\n");
        const QImage image = grab();
        int red = 0;
        int blue = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.blue() < 100 ? 1 : 0;
                // At 0.35 opacity over white, blue text has a red value near 166 and a blue value
                // of 255. The difference of about 89 counts as blue, while the white background
                // has a difference of 0 and does not.
                blue += c.blue() > 200 && c.blue() - c.red() > 40 ? 1 : 0;
            }
        }
        return {red, blue};
    }
};

TEST_F(ShimmerViewTest, WithReducedMotionTheTextStandsStillInTheSecondaryColour)
{
    const auto [red, blue] = colours(true);
    EXPECT_GT(red, 20);
    EXPECT_EQ(blue, 0);
    // Text that stands still must not ask for redraws, so no timer may be waiting on the clock.
    EXPECT_EQ(time.clock.pendingTimers(), 0);
}

TEST_F(ShimmerViewTest, OtherwiseTheSweepRedrawsOnTheAppClock)
{
    const auto [red, blue] = colours(false);
    // While moving, the text is drawn in its own colour at varying opacity, so no pixel passes the
    // test for red.
    EXPECT_EQ(red, 0);
    EXPECT_GT(blue, 20);
    EXPECT_EQ(time.clock.pendingTimers(), 1);
    QQuickItem *shimmer = item(QStringLiteral("shimmer"));
    shimmer->setVisible(false);
    // The timer set before hiding is still waiting, so the clock has to move past it. None may
    // follow while the text is hidden.
    time.clock.advanceSeconds(0.1);
    EXPECT_EQ(time.clock.pendingTimers(), 0);
}

} // namespace
