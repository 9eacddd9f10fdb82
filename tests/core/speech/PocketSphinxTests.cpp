/*
 * Runs the recognizer over synthesized speech, silence, a tone and missing files, and checks its
 * text, its locales and its failures. Speech first goes through the AAC writer, so recognition
 * gets the same format as a dictation. recognize() and installModel() hand back pending work, and
 * testing_support::wait yields its result or throws its error, which is why the failure checks
 * wrap the wait.
 */
#include "core/Errors.h"
#include "core/speech/AacFileWriter.h"
#include "core/speech/AudioFileReader.h"
#include "core/speech/PocketSphinxRecognizer.h"
#include "core/speech/SpeechError.h"

#include "SpokenAudio.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

// Counts how many of the listed words occur in the text, however often each is heard. The text is
// lowercased and the list is not, so the list must be in lower case. Only whole words match:
// "test" does not count for "tests".
int wordsFound(const QString &text, const QStringList &words)
{
    const QStringList heard = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int found = 0;
    for (const QString &word : words)
        found += heard.contains(word) ? 1 : 0;
    return found;
}

// A spoken sentence, as an AAC recording like the ones dictation makes.
QString spokenRecording(const QTemporaryDir &dir, const QString &sentence)
{
    const QString wav = dir.filePath(QStringLiteral("spoken.wav"));
    // An empty path tells the caller that no speech could be made; it asserts on that before
    // recognizing anything.
    if (!testing_support::speak(sentence, wav))
        return {};
    // Reading converts the synthesizer's WAV to 16 kHz, whatever its rate, which is the rate the
    // writer below is told.
    const QByteArray pcm = AudioFileReader::readPcm(wav);
    const QString m4a = dir.filePath(QStringLiteral("spoken.m4a"));
    AacFileWriter writer(m4a, 16000, 32000);
    writer.write(reinterpret_cast<const qint16 *>(pcm.constData()), pcm.size() / 2);
    writer.finish();
    return m4a;
}

TEST(PocketSphinx, KnowsEnglishOnly)
{
    PocketSphinxRecognizer recognizer;
    // British English and the C locale both resolve to US English, so callers must use the locale
    // returned, not the one they asked about.
    for (const QLocale &locale : {english, QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::c()})
        EXPECT_EQ(recognizer.supportedLocale(locale), english) << qPrintable(locale.name());
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::Canada)})
        EXPECT_FALSE(recognizer.supportedLocale(locale).has_value()) << qPrintable(locale.name());
}

TEST(PocketSphinx, RecognisesASpokenSentence)
{
    QTemporaryDir dir;
    const QString recording = spokenRecording(dir, QStringLiteral("open the terminal and run the tests"));
    ASSERT_FALSE(recording.isEmpty()) << "flite could not speak (scripts/setup installs it)";
    PocketSphinxRecognizer recognizer;
    // Without an installed model the test stops here instead of failing later on the text.
    ASSERT_FALSE(recognizer.needsModel(english));
    const QStringList segments = testing_support::wait(
        recognizer.recognize(recording, english, {QStringLiteral("Vantle")}, TaskHandle()));
    ASSERT_FALSE(segments.isEmpty());
    const QString text = segments.join(QString()).trimmed();
    // Five of the six words are enough, so one misheard word does not fail the test. "the" is
    // spoken twice but counts once.
    EXPECT_GE(wordsFound(text,
                         {QStringLiteral("open"), QStringLiteral("the"), QStringLiteral("terminal"), QStringLiteral("and"),
                          QStringLiteral("run"), QStringLiteral("tests")}),
              5)
        << qPrintable(text);
    // Each segment brings its own space, so joined segments read as words.
    for (const QString &segment : segments)
        EXPECT_TRUE(segment.startsWith(QLatin1Char(' '))) << qPrintable(segment);
}

TEST(PocketSphinx, SilenceGivesNoText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("silence.wav"));
    // Amplitude 0 makes a valid file of zero samples, so an empty result means nothing was heard,
    // not that reading failed.
    ASSERT_TRUE(testing_support::writeWav(path, testing_support::tone(2.0, 0)));
    PocketSphinxRecognizer recognizer;
    // Joining and trimming accepts an empty list as well as segments that hold only spaces.
    EXPECT_EQ(testing_support::wait(recognizer.recognize(path, english, {}, TaskHandle())).join(QString()).trimmed(), QString());
}

TEST(PocketSphinx, ACancelledRunEndsWithoutText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    // Thirty seconds of sound give the recognizer enough work that the cancellation just after the
    // start has something to interrupt.
    ASSERT_TRUE(testing_support::writeWav(path, testing_support::tone(30.0, 0.3)));
    PocketSphinxRecognizer recognizer;
    TaskHandle handle;
    auto running = recognizer.recognize(path, english, {}, handle);
    handle.cancel();
    // Cancelling must surface as TaskCancelled, which a caller can tell from a run that heard
    // nothing. The pending result is moved into wait, so `running` is spent afterwards.
    EXPECT_THROW(testing_support::wait(std::move(running)), TaskCancelled);
}

TEST(PocketSphinx, AMissingModelOrFileIsAWordedFailure)
{
    QTemporaryDir dir;
    // Pointed at an empty directory, the recognizer can still be constructed; the lack of a model
    // shows in needsModel(), and installModel() fails with a SpeechError.
    PocketSphinxRecognizer missing(dir.path());
    EXPECT_TRUE(missing.needsModel(english));
    EXPECT_THROW(testing_support::wait(missing.installModel(english)), SpeechError);

    // A second recognizer with the default model location, so that the failure comes from the
    // missing recording and not from the empty model directory.
    PocketSphinxRecognizer recognizer;
    EXPECT_THROW(testing_support::wait(recognizer.recognize(dir.filePath(QStringLiteral("none.m4a")), english, {}, TaskHandle())),
                 SpeechError);
}

} // namespace
