// Dictation with the real components: a sentence spoken by flite stands in for the microphone, the
// recorder encodes it to AAC in the private folder, and the text comes from PocketSphinx or from
// the speech-to-text request to a local HTTPS double.

#include "chat/composer/Dictation.h"
#include "chat/composer/OpenAITranscription.h"
#include "chat/session/SessionModel.h"
#include "core/speech/PocketSphinxRecognizer.h"
#include "testing/FileAudioInput.h"

#include "GuardedTask.h"
#include "HttpsDouble.h"
#include "SpokenAudio.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString sentence = QStringLiteral("open the terminal and run the tests");

// The sentence is spoken once for the suite and only read afterwards; the clock, the HTTPS double
// and the model are new for each test.
class DictationEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        spoken = folder->filePath(QStringLiteral("spoken.wav"));
        // An empty path marks the failure, and SetUp() then fails each test with a hint on what to
        // install.
        if (!testing_support::speak(sentence, spoken))
            spoken.clear();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the spoken file.
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(spoken.isEmpty()) << "flite could not speak (scripts/setup installs it)";
        // Set for each test, because each has its own HttpsDouble, and before any dictation
        // starts.
        qputenv("VANTLE_OPENAI_API_BASE", service.base().toString().toUtf8());
    }
    void TearDown() override { qunsetenv("VANTLE_OPENAI_API_BASE"); }

    // The microphone, the recognizer on this computer and the request to the service, in that
    // order. Whether a key is passed to dictate() decides if the service is asked first.
    Dictation::Services services()
    {
        return {std::make_shared<FileAudioInput>(spoken), std::make_shared<PocketSphinxRecognizer>(),
                &OpenAITranscription::transcribe};
    }
    // Speaks the sentence into a new dictation and finishes it into the composer.
    QString dictate(Dictation &dictation, std::optional<QString> key = std::nullopt)
    {
        testing_support::awaitGuarded(dictation.start(std::move(key), {QStringLiteral("Vantle")}));
        EXPECT_EQ(dictation.state().kind, Dictation::State::Kind::recording);
        // The sentence and a moment of quiet after it, in real time on the app clock.
        time.clock.advanceSeconds(4);
        // With no levels there is no largest element to read, so the loudness is then 0.
        loudest = dictation.levels().isEmpty() ? 0 : *std::max_element(dictation.levels().begin(), dictation.levels().end());
        testing_support::awaitGuarded(dictation.finish(&model));
        return model.composerText();
    }

    // Counts how many of the sentence's seven words were heard, in any order. "the" occurs twice
    // and one hearing counts for both, so missing it costs two: 5 of 7. Punctuation is not
    // stripped, so "tests." does not match "tests".
    static int wordsFound(const QString &text)
    {
        const QStringList heard = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        int found = 0;
        for (const QString &word : sentence.split(QLatin1Char(' ')))
            found += heard.contains(word) ? 1 : 0;
        return found;
    }

    static inline QTemporaryDir *folder = nullptr;
    static inline QString spoken;
    ScopedManualClock time;
    HttpsDouble service;
    SessionModel model{nullptr, std::nullopt};
    double loudest = 0;
};

TEST_F(DictationEndToEnd, ASpokenSentenceReachesTheComposerFromThisComputer)
{
    Dictation dictation(services());
    const QString text = dictate(dictation);
    // One word may be misheard, as long as it is not "the".
    EXPECT_GE(wordsFound(text), 6) << qPrintable(text);
    // Shows that sound really came through the recorder, not silence.
    EXPECT_GT(loudest, 0.3);
    EXPECT_EQ(dictation.note(), QStringLiteral("Transcribed on this computer."));
    EXPECT_EQ(dictation.state().kind, Dictation::State::Kind::idle);
    EXPECT_TRUE(service.requests.isEmpty());
    // Nothing is left in the private folder.
    EXPECT_TRUE(QDir(Dictation::recordingFolder()).entryList({QStringLiteral("dictation-*")}, QDir::Files).isEmpty());
}

TEST_F(DictationEndToEnd, WithAKeyTheRecordingGoesToTheServiceWhichIsAskedOnceMore)
{
    // The answers are used in order: the 503 causes one more try, which gets the text.
    service.answer(503, R"({"error":{"message":"Busy."}})");
    service.answer(200, R"({"text":"Open the terminal and run the tests."})");
    Dictation dictation(services());
    model.setComposerText(QStringLiteral("Please"));
    // The text is added after what the composer already held, with a space between.
    EXPECT_EQ(dictate(dictation, QStringLiteral("sk-e2e")), QStringLiteral("Please Open the terminal and run the tests."));
    EXPECT_EQ(dictation.note(), std::nullopt);
    ASSERT_EQ(service.requests.size(), 2);
    // The upload carries the AAC recording.
    const QByteArray body = service.requests.last().body;
    const qsizetype start = body.indexOf("Content-Type: audio/mp4\r\n\r\n");
    ASSERT_GE(start, 0);
    // The header line and the blank line after it are 27 bytes. An MP4 file begins with the 4-byte
    // size of its first box, so the box type "ftyp" and the brand "M4A " follow at offset 4.
    EXPECT_EQ(body.mid(start + 27 + 4, 8), QByteArray("ftypM4A "));
    EXPECT_GT(body.size(), 8000);
}

TEST_F(DictationEndToEnd, AServiceThatStaysDownFallsBackToThisComputerWithANote)
{
    // Both tries fail, and there is no third: the same recording then goes to the recognizer on
    // this computer.
    service.answer(500, "");
    service.answer(502, "");
    Dictation dictation(services());
    const QString text = dictate(dictation, QStringLiteral("sk-e2e"));
    EXPECT_EQ(service.requests.size(), 2);
    EXPECT_GE(wordsFound(text), 6) << qPrintable(text);
    // The note differs from the one given without a key, so the user learns that the service was
    // tried.
    EXPECT_EQ(dictation.note(), QStringLiteral("Transcribed on this computer; OpenAI didn't answer."));
}

} // namespace
