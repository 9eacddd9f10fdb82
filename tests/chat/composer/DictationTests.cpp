/*
 * Runs dictation from start to composer text against fakes for the microphone, the on-device
 * recogniser and the transcription service, on a clock that moves only when a test moves it. The
 * usual path is record or dictate, which start a recording, let time pass and finish into the
 * fixture's session model. The tests then read the state, the composer text, the note, the calls
 * the fakes logged and whether the recording file still exists. The fakes are shared pointers that
 * the fixture keeps, so a test can arrange them beforehand, change them mid-run and inspect them
 * afterwards. A test that swaps in a new fake must do so before it calls services().
 */
#include "chat/composer/Dictation.h"
#include "chat/composer/OpenAITranscription.h"
#include "chat/session/SessionModel.h"
#include "core/speech/SpeechError.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"

#include "GuardedTask.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Kind = Dictation::State::Kind;
using OpenAITranscription::Failure;

// Has no full stop because the notes continue it: "." after a plain on-device run, or "; " and a
// reason when the service was tried first.
const QString onDevice = QStringLiteral("Transcribed on this computer");
// record passes these to start, and the tests expect the same list to reach whichever side
// transcribes, the service or the recogniser.
const QStringList keywords{QStringLiteral("Vantle"), QStringLiteral("vantled"), QStringLiteral("Claude")};

class DictationTest : public ::testing::Test {
protected:
    struct ServiceCall {
        QString file;
        QString key;
        QStringList keywords;
    };

    // Copies the fake pointers as they are at the moment of the call. The lambda holds this, so a
    // Dictation built from the result must not outlive the fixture; the tests keep theirs as
    // locals.
    Dictation::Services services()
    {
        return {audio, recognizer, [this](QString file, QString key, QStringList words, TaskHandle handle) {
                    return serve(std::move(file), std::move(key), std::move(words), std::move(handle));
                }};
    }
    // Takes its arguments by value so that the coroutine frame owns them. What it throws reaches
    // whoever awaits the task.
    QCoro::Task<QString> serve(QString file, QString key, QStringList words, TaskHandle handle)
    {
        // Logged before an error can be thrown, so failed attempts count too. The retry tests
        // depend on that when they expect two calls.
        serviceCalls.append({file, key, words});
        // Each queued error is used once. With a single 503 queued, the first call throws and the
        // second returns "service text".
        const std::exception_ptr error = serviceErrors.isEmpty() ? nullptr : serviceErrors.takeFirst();
        if (error)
            std::rethrow_exception(error);
        handle.throwIfCancelled();
        co_return QStringLiteral("service text");
    }
    // The service fails with these, in turn, then answers "service text".
    template <typename... Errors>
    void serviceFails(Errors... errors)
    {
        (serviceErrors.append(std::make_exception_ptr(errors)), ...);
    }

    // ASSERT_EQ leaves only this helper when it fails, not the calling test, so dictate would
    // still move the clock and call finish after a failed start.
    void record(Dictation &dictation, std::optional<QString> key = std::nullopt)
    {
        testing_support::wait(dictation.start(std::move(key), keywords));
        ASSERT_EQ(dictation.state().kind, Kind::recording);
    }
    // Records for a second, then finishes into the model.
    void dictate(Dictation &dictation, std::optional<QString> key = std::nullopt)
    {
        record(dictation, std::move(key));
        // One second is long enough to be transcribed; AShortRecordingAddsNothing shows that 0.35
        // seconds is not.
        time.clock.advanceSeconds(1);
        testing_support::wait(dictation.finish(&model));
    }

    // Declared first, so it is built before the fakes and the model and destroyed after them.
    ScopedManualClock time;
    std::shared_ptr<FakeAudioInput> audio = std::make_shared<FakeAudioInput>();
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    QList<ServiceCall> serviceCalls;
    QList<std::exception_ptr> serviceErrors;
    SessionModel model{nullptr, std::nullopt};
};

TEST_F(DictationTest, RecordingPublishesLevelsEveryTwentiethOfASecond)
{
    Dictation dictation(services());
    const Date start = time.clock.now();
    record(dictation);
    // Both times equal the start because the manual clock has not moved yet and the first sample
    // belongs to the start itself.
    EXPECT_EQ(dictation.startedAt(), start);
    EXPECT_EQ(dictation.lastSampleAt(), start);
    EXPECT_FALSE(dictation.reachedLimit());
    EXPECT_EQ(audio->last->limit, seconds(600));
    // A new file in the private folder: "dictation-", a UUID, ".m4a".
    const QFileInfo file(audio->last->path);
    EXPECT_EQ(file.absolutePath(), QDir(Dictation::recordingFolder()).absolutePath());
    // The UUID must be in upper case and without braces, in groups of 8, 4, 4, 4 and 12 digits.
    // The leftovers test below uses a name of this same shape.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^dictation-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.m4a$"))
                    .match(file.fileName())
                    .hasMatch())
        << qPrintable(file.fileName());

    // The first sample is taken at once.
    EXPECT_EQ(dictation.levels(), QList<double>{0.0});
    // Set before the clock moves, since the sample at the next tick reads the power of that
    // moment.
    audio->last->power = -25;
    time.clock.advanceSeconds(0.05);
    // Two levels: the one taken at the start and the one after 0.05 seconds. The assertion also
    // guards the call to last() that follows.
    ASSERT_EQ(dictation.levels().size(), 2);
    EXPECT_NEAR(dictation.levels().last(), 0.379, 0.001);
    EXPECT_EQ(dictation.lastSampleAt(), start.addingSeconds(0.05));

    // About ten seconds fill the 200 levels, and there are never more.
    audio->last->power = 0;
    // 250 steps of 0.05 seconds are 12.5 seconds and bring the total to 252 samples, so the cap of
    // 200 is passed. A last level of 1.0 then shows that the newest samples are the ones kept.
    for (int i = 0; i < 250; ++i)
        time.clock.advanceSeconds(0.05);
    EXPECT_EQ(dictation.levels().size(), 200);
    EXPECT_EQ(dictation.levels().last(), 1.0);
    EXPECT_EQ(dictation.lastSampleAt(), time.clock.now());
}

TEST(DictationLevels, FollowTheAveragePower)
{
    // The expected levels fit ((power + 50) / 50) to the power 1.4, held between 0 and 1. For -25
    // that is 0.5^1.4, about 0.379; for -49.9 it is 0.002^1.4, about 0.00017. The values 3 and -80
    // check the two ends of the clamp.
    const std::pair<double, double> cases[] = {{3, 1}, {0, 1}, {-25, 0.37892914}, {-49.9, 0.0001665}, {-50, 0}, {-80, 0}};
    // The tolerance has to stay well below 0.0001665, or the case just above the silent end could
    // not be told from 0.
    for (const auto &[power, level] : cases)
        EXPECT_NEAR(Dictation::level(power), level, 0.00001) << power;
}

TEST(DictationJoining, AddsOneSpaceWhereNeeded)
{
    // A space is added only between two non-empty texts when the composer does not already end in
    // white space. A trailing newline counts as white space and is kept, so "Fix it\n" and "now"
    // stay on separate lines.
    const struct {
        const char *composer;
        const char *dictated;
        const char *joined;
    } cases[] = {
        {"", "Hello", "Hello"},
        {"Fix it", "now", "Fix it now"},
        {"Fix it ", "now", "Fix it now"},
        {"Fix it\n", "now", "Fix it\nnow"},
        {"Fix it.", "Now", "Fix it. Now"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dictation::joined(QString::fromUtf8(c.composer), QString::fromUtf8(c.dictated)), QString::fromUtf8(c.joined));
}

TEST_F(DictationTest, AShortRecordingAddsNothing)
{
    Dictation dictation(services());
    model.setComposerText(QStringLiteral("draft"));
    record(dictation);
    const QString file = audio->last->path;
    // Below the shortest length worth transcribing: finish goes straight to idle, deletes the file
    // and never asks the recogniser, and the draft stays as it was.
    time.clock.advanceSeconds(0.35);
    testing_support::wait(dictation.finish(&model));
    EXPECT_EQ(dictation.state().kind, Kind::idle);
    EXPECT_EQ(model.composerText(), QStringLiteral("draft"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(audio->last->recording);
    EXPECT_TRUE(recognizer->calls.isEmpty());
}

TEST_F(DictationTest, StartDoesNothingWhileBusyAndFinishNothingWhileIdle)
{
    Dictation dictation(services());
    EXPECT_EQ(testing_support::wait(dictation.finish()), std::nullopt);
    EXPECT_EQ(dictation.state().kind, Kind::idle);
    record(dictation);
    // One permission request and one path in total show that the second start returned before it
    // touched the microphone.
    testing_support::wait(dictation.start(std::nullopt, {}));
    EXPECT_EQ(audio->permissionRequests, 1);
    EXPECT_EQ(audio->paths.size(), 1);
}

TEST_F(DictationTest, AtTheLimitSamplingStopsWhileTheRecordingStaysForFinishing)
{
    Dictation dictation(services());
    record(dictation);
    // Samples fall on multiples of 0.05 seconds, so the last one so far was at 599.95. The
    // recorder then reports its limit, and the step to 600.03 covers the sample at 600.00, which
    // notices it.
    time.clock.advanceSeconds(599.98);
    FakeAudioRecorder::reachLimit(*audio->last);
    time.clock.advanceSeconds(0.05);
    EXPECT_TRUE(dictation.reachedLimit());
    const QList<double> levels = dictation.levels();
    // The levels alone would prove little here: the list is full and the fake's power has not
    // changed, so further samples could leave it looking the same. The meter count shows that
    // sampling really stopped.
    const int updates = audio->last->meterUpdates;
    time.clock.advanceSeconds(5);
    EXPECT_EQ(dictation.levels(), levels);
    EXPECT_EQ(audio->last->meterUpdates, updates);
    // Reaching the limit does not end the dictation. It stays in the recording state until finish
    // is called, which then transcribes the file as usual.
    EXPECT_EQ(dictation.state().kind, Kind::recording);

    testing_support::wait(dictation.finish(&model));
    EXPECT_EQ(recognizer->calls, QStringList{QStringLiteral("recognize ") + audio->last->path});
    EXPECT_EQ(model.composerText(), QStringLiteral("dictated text"));
}

TEST_F(DictationTest, AStartThatFailsSaysWhyAndCannotBeRetried)
{
    struct Case {
        std::function<void(FakeAudioInput &)> arrange;
        QString sentence;
    };
    // The three ways to fail are a refused permission, a recorder that won't start and a recorder
    // that can't be made. The last one's own message is shown unchanged.
    const Case cases[] = {
        {[](FakeAudioInput &input) { input.permission = false; },
         QStringLiteral("Vantle isn't allowed to use the microphone. You can change that in Settings.")},
        {[](FakeAudioInput &input) { input.refuseToStart = true; }, QStringLiteral("The microphone couldn't start recording.")},
        {[](FakeAudioInput &input) { input.makeError = QStringLiteral("The recording file couldn't be created."); },
         QStringLiteral("The recording file couldn't be created.")},
    };
    for (const Case &c : cases) {
        // A new fake for each case keeps one case's settings out of the next, and it has to be in
        // place before services() copies the pointer.
        audio = std::make_shared<FakeAudioInput>();
        c.arrange(*audio);
        Dictation dictation(services());
        testing_support::wait(dictation.start(std::nullopt, keywords));
        // The false marks a failure that can't be retried, as there is no recording to transcribe.
        // That is why the finish below returns nothing and leaves the recogniser alone.
        EXPECT_EQ(dictation.state(), Dictation::State::failed(c.sentence, false));
        EXPECT_EQ(testing_support::wait(dictation.finish()), std::nullopt);
        EXPECT_TRUE(recognizer->calls.isEmpty());
        // A recorder that would not start leaves no file.
        for (const QString &path : audio->paths)
            EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(DictationTest, WithoutAKeyTheTextIsMadeOnThisComputerAndSaysSoForTwelveSeconds)
{
    Dictation dictation(services());
    model.setComposerText(QStringLiteral("Please"));
    dictate(dictation);
    const QString file = audio->last->path;
    EXPECT_EQ(model.composerText(), QStringLiteral("Please dictated text"));
    EXPECT_EQ(dictation.state().kind, Kind::idle);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(dictation.pending(), std::nullopt);
    EXPECT_TRUE(serviceCalls.isEmpty());
    // The words given to start reach the recogniser as its phrases, although finish is what calls
    // it.
    EXPECT_EQ(recognizer->lastPhrases, keywords);
    EXPECT_EQ(dictation.note(), onDevice + QLatin1Char('.'));
    // 11.9 and 0.1 seconds add up to 12, so the note must still be there just before the twelfth
    // second and gone once it is reached.
    time.clock.advanceSeconds(11.9);
    EXPECT_TRUE(dictation.note().has_value());
    time.clock.advanceSeconds(0.1);
    EXPECT_EQ(dictation.note(), std::nullopt);
}

TEST_F(DictationTest, WithAKeyTheServiceTranscribesWithoutANote)
{
    Dictation dictation(services());
    dictate(dictation, QStringLiteral("sk-key"));
    ASSERT_EQ(serviceCalls.size(), 1);
    EXPECT_EQ(serviceCalls[0].key, QStringLiteral("sk-key"));
    EXPECT_EQ(serviceCalls[0].keywords, keywords);
    EXPECT_EQ(model.composerText(), QStringLiteral("service text"));
    // A note appears only when the text was made on this computer, so a service that answers
    // leaves none.
    EXPECT_EQ(dictation.note(), std::nullopt);
    EXPECT_TRUE(recognizer->calls.isEmpty());
}

TEST_F(DictationTest, ServiceFailuresFallBackToThisComputerAfterOneRetryWhenItDidNotAnswer)
{
    struct Case {
        std::vector<std::exception_ptr> errors;
        // Counts attempts on the service, the retry included, and not the on-device run that may
        // follow.
        int calls;
        QString text;
        std::optional<QString> note;
    };
    // The generic parameter keeps the static type, so Failure and DecodeError are each stored as
    // themselves and can be caught by type later.
    const auto e = [](auto error) { return std::make_exception_ptr(error); };
    // Status 0 and the 5xx answers earn one more try; 401, 429 and an unreadable answer go
    // straight to the recogniser. In the lone 503 case the queue is empty by the second call, so
    // the service answers and no note is set. An unreadable answer gets the "didn't answer"
    // wording even though it isn't retried.
    const Case cases[] = {
        {{e(Failure(0, {}, true)), e(Failure(0, {}, true))},
         2,
         QStringLiteral("dictated text"),
         onDevice + QStringLiteral("; OpenAI didn't answer.")},
        {{e(Failure(503, {}, false))}, 2, QStringLiteral("service text"), std::nullopt},
        {{e(Failure(500, {}, false)), e(Failure(0, {}, false))},
         2,
         QStringLiteral("dictated text"),
         onDevice + QStringLiteral("; OpenAI didn't answer.")},
        {{e(Failure(401, QStringLiteral("Incorrect key"), false))},
         1,
         QStringLiteral("dictated text"),
         onDevice + QStringLiteral("; your OpenAI key was refused.")},
        {{e(Failure(429, {}, false))},
         1,
         QStringLiteral("dictated text"),
         onDevice + QStringLiteral("; your OpenAI key is over its rate limit or out of credit.")},
        {{e(DecodeError(QStringLiteral("no text")))},
         1,
         QStringLiteral("dictated text"),
         onDevice + QStringLiteral("; OpenAI didn't answer.")},
    };
    for (const Case &c : cases) {
        serviceCalls.clear();
        serviceErrors = QList<std::exception_ptr>(c.errors.begin(), c.errors.end());
        // Cleared because dictated text is joined to what the composer holds, so the previous
        // case's text would otherwise come first.
        model.setComposerText(QString());
        Dictation dictation(services());
        dictate(dictation, QStringLiteral("sk-key"));
        EXPECT_EQ(serviceCalls.size(), c.calls) << c.calls;
        EXPECT_EQ(model.composerText(), c.text);
        EXPECT_EQ(dictation.note(), c.note);
        EXPECT_EQ(dictation.state().kind, Kind::idle);
    }
}

TEST_F(DictationTest, WhenBothWaysFailTheServicesSentenceShowsAndFinishTriesTheSameFileAgain)
{
    Dictation dictation(services());
    // Only one error is queued, so the first finish fails at the service and the second one
    // succeeds. A 404 is not retried within the first finish.
    serviceFails(Failure(404, QStringLiteral("No such model."), false));
    recognizer->error = std::make_exception_ptr(SpeechError(QStringLiteral("The speech recogniser failed.")));
    dictate(dictation, QStringLiteral("sk-key"));
    const QString file = audio->last->path;
    // The service's reason wins over the recogniser's, and the true marks a failure that finish
    // can try again with the file that was kept.
    EXPECT_EQ(dictation.state(),
              Dictation::State::failed(QStringLiteral("Couldn't turn your recording into text: OpenAI answered with an "
                                                      "error (404). No such model."),
                                       true));
    EXPECT_EQ(dictation.pending(), file);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(model.composerText(), QString());

    // Called from the failed state without a new start. The key given to start is still held,
    // since the service is asked a second time, and with the same file.
    testing_support::wait(dictation.finish(&model));
    ASSERT_EQ(serviceCalls.size(), 2);
    EXPECT_EQ(serviceCalls[1].file, file);
    EXPECT_EQ(model.composerText(), QStringLiteral("service text"));
    EXPECT_EQ(dictation.state().kind, Kind::idle);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DictationTest, OnDeviceFailuresWithoutAKeyAreWorded)
{
    struct Case {
        std::function<void(FakeSpeechRecognizer &)> arrange;
        QString sentence;
    };
    // With no key there is no service reason to prefer, so the recogniser's own message ends the
    // sentence. The cases fail on the language, during recognition and while installing the model.
    const Case cases[] = {
        {[](FakeSpeechRecognizer &r) { r.supportsLanguage = false; },
         QStringLiteral("Couldn't turn your recording into text: this device's speech recognition doesn't support "
                        "your language.")},
        {[](FakeSpeechRecognizer &r) {
             r.error = std::make_exception_ptr(SpeechError(QStringLiteral("The recording couldn't be read.")));
         },
         QStringLiteral("Couldn't turn your recording into text: The recording couldn't be read.")},
        {[](FakeSpeechRecognizer &r) {
             // The install error needs modelMissing as well, because a model that is present is
             // not installed again.
             r.modelMissing = true;
             r.installError = std::make_exception_ptr(SpeechError(QStringLiteral("The model isn't installed.")));
         },
         QStringLiteral("Couldn't turn your recording into text: The model isn't installed.")},
    };
    for (const Case &c : cases) {
        recognizer = std::make_shared<FakeSpeechRecognizer>();
        c.arrange(*recognizer);
        Dictation dictation(services());
        dictate(dictation);
        // The true differs from a failed start: here a finished recording exists, so another
        // finish can use it.
        EXPECT_EQ(dictation.state(), Dictation::State::failed(c.sentence, true));
        EXPECT_EQ(dictation.note(), std::nullopt);
    }
}

TEST_F(DictationTest, CancelDuringATranscriptionDropsItsLateText)
{
    Dictation dictation(services());
    model.setComposerText(QStringLiteral("kept"));
    // The unfulfilled promise keeps the recogniser waiting, which holds the dictation in the
    // transcribing state for as long as the test needs.
    recognizer->hold = Promise<void>();
    // Makes the recogniser deliver its text in spite of the cancellation, so the test shows that
    // the dictation itself drops late text.
    recognizer->ignoreCancel = true;
    record(dictation);
    const QString file = audio->last->path;
    time.clock.advanceSeconds(1);
    // Pending starts the task without waiting for its end. A plain wait would get no result here,
    // as the promise is fulfilled only further down.
    testing_support::Pending<void> finishing(dictation.finish(&model));
    EXPECT_EQ(dictation.state().kind, Kind::transcribing);

    dictation.cancel();
    EXPECT_EQ(dictation.state().kind, Kind::idle);
    EXPECT_FALSE(QFile::exists(file));
    // Lets the late text through. Awaiting the result next runs finish to its end, so a wrong
    // write to the composer would have happened before the checks.
    recognizer->hold->fulfil();
    finishing.result();
    EXPECT_EQ(model.composerText(), QStringLiteral("kept"));
    EXPECT_EQ(dictation.state().kind, Kind::idle);
    EXPECT_EQ(dictation.note(), std::nullopt);
}

TEST_F(DictationTest, CancelWhileRecordingDeletesTheRecording)
{
    Dictation dictation(services());
    record(dictation);
    const QString file = audio->last->path;
    // Checked first so that the missing file at the end means it was deleted, not that it was
    // never created.
    ASSERT_TRUE(QFile::exists(file));
    dictation.cancel();
    EXPECT_EQ(dictation.state().kind, Kind::idle);
    EXPECT_FALSE(audio->last->recording);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DictationTest, TheNextStartThrowsAFailedRecordingAway)
{
    Dictation dictation(services());
    recognizer->error = std::make_exception_ptr(SpeechError(QStringLiteral("failed")));
    dictate(dictation);
    const QString kept = audio->last->path;
    ASSERT_TRUE(QFile::exists(kept));
    // A failed dictation does not count as busy, so start is accepted; it gives up the kept
    // recording and makes a file with a new name.
    record(dictation);
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_NE(audio->last->path, kept);
}

TEST_F(DictationTest, RecordingsGoWithTheDictationAndLeftoversAtStart)
{
    QString file;
    {
        // The inner scope destroys the dictation while it is still recording, with neither finish
        // nor cancel called, so the destructor has to delete the file.
        Dictation dictation(services());
        record(dictation);
        file = audio->last->path;
        ASSERT_TRUE(QFile::exists(file));
    }
    EXPECT_FALSE(QFile::exists(file));

    const QDir folder(Dictation::recordingFolder());
    // This name has the shape that recordings get, while "other.m4a" does not, so the clean-up
    // must go by name and not empty the whole folder.
    const QString leftover = folder.filePath(QStringLiteral("dictation-1B4E28BA-2FA1-11D2-883F-0016D3CCA427.m4a"));
    const QString other = folder.filePath(QStringLiteral("other.m4a"));
    for (const QString &path : {leftover, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Dictation::removeLeftoverRecordings();
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(other));
    // The clean-up leaves this file alone by design, so the test removes it itself to keep the
    // folder as it was.
    QFile::remove(other);
}

TEST_F(DictationTest, OnDeviceRecognitionInstallsTheModelFirstAndJoinsSegmentsAsGiven)
{
    recognizer->modelMissing = true;
    // Segments bring their own spacing, so they are joined with nothing in between and only the
    // ends are trimmed: " Open", " the terminal" and ".\n" become "Open the terminal."
    recognizer->segments = {QStringLiteral(" Open"), QStringLiteral(" the terminal"), QStringLiteral(".\n")};
    const QString text = testing_support::wait(
        Dictation::transcribeOnDevice(recognizer, QStringLiteral("/tmp/x.m4a"), keywords, TaskHandle()));
    EXPECT_EQ(text, QStringLiteral("Open the terminal."));
    EXPECT_EQ(recognizer->calls, (QStringList{QStringLiteral("install"), QStringLiteral("recognize /tmp/x.m4a")}));

    // Only the log is cleared. The model installed by the first run is still there, so the second
    // goes straight to recognition.
    recognizer->calls.clear();
    testing_support::wait(Dictation::transcribeOnDevice(recognizer, QStringLiteral("/tmp/x.m4a"), {}, TaskHandle()));
    EXPECT_EQ(recognizer->calls, QStringList{QStringLiteral("recognize /tmp/x.m4a")});
}

} // namespace
