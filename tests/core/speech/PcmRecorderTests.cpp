/*
 * Drives a recorder with sound from a WAV file under a clock that moves only when a test advances
 * it, so seconds of recording need no real waiting. A test makes the recorder, calls record() with
 * a time limit, advances the clock and then looks at the meters, the running state or the finished
 * file. Files are read back through AudioFileReader to count their samples.
 */
#include "core/Clock.h"
#include "core/speech/AudioFileReader.h"
#include "core/speech/FilePcmSource.h"
#include "core/speech/PcmRecorder.h"
#include "core/speech/SpeechError.h"
#include "testing/FileAudioInput.h"

#include "SpokenAudio.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const AudioRecorderSettings dictation{AudioRecorderSettings::aacFormat, 16000, 1, 32000};

// GoogleTest builds a new fixture for each test, so each has its own clock and directory.
// Recorders are locals of the test body and are gone before either is torn down.
class PcmRecorderTest : public ::testing::Test {
protected:
    // Uses EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns one. The path is fixed, so a test has one input sound.
    QString soundFile(const QByteArray &pcm)
    {
        const QString path = dir.filePath(QStringLiteral("input.wav"));
        EXPECT_TRUE(testing_support::writeWav(path, pcm));
        return path;
    }
    QString recording() const { return dir.filePath(QStringLiteral("recording.m4a")); }

    ScopedManualClock time;
    QTemporaryDir dir;
};

TEST(PcmRecorderPower, IsTheMeanSquareInDecibels)
{
    // No energy and no samples both give the floor of -160, where the plain formula would take the
    // logarithm of zero or divide by zero.
    EXPECT_DOUBLE_EQ(PcmRecorder::power(0, 100), -160);
    EXPECT_DOUBLE_EQ(PcmRecorder::power(5, 0), -160);
    EXPECT_NEAR(PcmRecorder::power(100, 100), 0, 1e-9);
    // The first argument is a sum of squares, the second a sample count: 10·log10(1/100) = -20.
    EXPECT_NEAR(PcmRecorder::power(1, 100), -20, 1e-9);
}

TEST_F(PcmRecorderTest, MetersFollowTheInputAsItArrives)
{
    // Half a second of a tone at half scale, then the source goes quiet.
    FileAudioInput input(soundFile(testing_support::tone(0.5, 0.5)));
    auto recorder = input.makeRecorder(recording(), dictation);
    EXPECT_DOUBLE_EQ(recorder->averagePower(0), -160);
    ASSERT_TRUE(recorder->record(seconds(600)));
    time.clock.advanceSeconds(0.2);
    recorder->updateMeters();
    // A sine of amplitude 0.5: 20·log10(0.5/√2) ≈ -9.03 dB.
    EXPECT_NEAR(recorder->averagePower(0), -9.03, 0.1);
    // The recording is mono, so channel 1 has no input and reads as the floor.
    EXPECT_DOUBLE_EQ(recorder->averagePower(1), -160);
    // Without new input the reading stays.
    recorder->updateMeters();
    EXPECT_NEAR(recorder->averagePower(0), -9.03, 0.1);
    // The tone ends at 0.5 s: a reading over its end is quieter, one after it silent.
    time.clock.advanceSeconds(0.4);
    recorder->updateMeters();
    // The clock went from 0.2 s to 0.6 s: 0.3 s of tone and 0.1 s of silence average to -9.03 +
    // 10·log10(0.75) ≈ -10.3 dB.
    EXPECT_LT(recorder->averagePower(0), -10);
    EXPECT_GT(recorder->averagePower(0), -20);
    time.clock.advanceSeconds(0.1);
    recorder->updateMeters();
    EXPECT_DOUBLE_EQ(recorder->averagePower(0), -160);
    // Running out of sound is not the end of a recording; only the limit or stop() is expected to
    // end it.
    EXPECT_TRUE(recorder->isRecording());
}

TEST_F(PcmRecorderTest, StopsByItselfAtTheLimitWithTheWholeFileWritten)
{
    FileAudioInput input(soundFile(testing_support::tone(3.0, 0.4)));
    auto recorder = input.makeRecorder(recording(), dictation);
    ASSERT_TRUE(recorder->record(seconds(1.0)));
    time.clock.advanceSeconds(0.9);
    EXPECT_TRUE(recorder->isRecording());
    // Brings the total to 1.1 s, past the limit of 1 s.
    time.clock.advanceSeconds(0.2);
    EXPECT_FALSE(recorder->isRecording());
    // The file is complete without stop(): one second of sound.
    EXPECT_NEAR(double(AudioFileReader::readPcm(recording()).size() / 2), 16000.0, 2048.0);
    // A recorder records once.
    EXPECT_FALSE(recorder->record(seconds(1.0)));
}

TEST_F(PcmRecorderTest, StoppingCompletesTheFile)
{
    FileAudioInput input(soundFile(testing_support::tone(3.0, 0.4)));
    auto recorder = input.makeRecorder(recording(), dictation);
    ASSERT_TRUE(recorder->record(seconds(600)));
    time.clock.advanceSeconds(1.5);
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    // Time after stop() must add nothing: 1.5 s are 24000 samples, while 2.5 s would be 40000, far
    // outside the tolerance.
    time.clock.advanceSeconds(1.0);
    EXPECT_NEAR(double(AudioFileReader::readPcm(recording()).size() / 2), 24000.0, 2048.0);
}

TEST_F(PcmRecorderTest, ASourceThatCannotStartIsRefused)
{
    FileAudioInput input(dir.filePath(QStringLiteral("no-such-sound.wav")));
    auto recorder = input.makeRecorder(recording(), dictation);
    // A missing sound file shows up here as a false return, not as an exception, and not earlier
    // when the recorder is made.
    EXPECT_FALSE(recorder->record(seconds(600)));
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(PcmRecorderTest, OnlyMonoAacIsMade)
{
    FileAudioInput input(soundFile(testing_support::tone(1.0, 0.4)));
    AudioRecorderSettings stereo = dictation;
    stereo.channels = 2;
    EXPECT_THROW(input.makeRecorder(recording(), stereo), SpeechError);
    AudioRecorderSettings other = dictation;
    other.formatID = 0x6c70636d; // 'lpcm'
    EXPECT_THROW(input.makeRecorder(recording(), other), SpeechError);
    // Settings have to be refused before the output file is created, so that a refusal leaves
    // nothing behind.
    EXPECT_FALSE(QFile::exists(recording()));
}

} // namespace
