/*
 * Checks that sound written by AacFileWriter comes back from AudioFileReader::readPcm with its
 * length and loudness, and how both sides fail. Samples travel as a QByteArray of 16-bit integers,
 * so every byte count is halved to get samples, and the reader is expected to deliver 16 kHz
 * whatever the file's own rate. Lengths are compared within a tolerance, wide for AAC, whose
 * encoder adds padding, and narrow for WAV.
 */
#include "core/speech/AacFileWriter.h"
#include "core/speech/AudioFileReader.h"
#include "core/speech/SpeechError.h"

#include "SpokenAudio.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace {

// Loudness of samples `from` up to but not including `to`, on a scale where full amplitude is 1: a
// constant 16384 gives 0.5. Both bounds count samples, not bytes. A negative or too large `to`
// means the end, and an empty range gives 0 instead of dividing by zero.
double rms(const QByteArray &pcm, qsizetype from = 0, qsizetype to = -1)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    if (to < 0 || to > count)
        to = count;
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) / 32768.0 : 0;
}

QByteArray writeAac(const QString &path, const QByteArray &pcm)
{
    AacFileWriter writer(path, 16000, 32000);
    // In uneven chunks, as a microphone delivers them.
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    // For 32000 samples this makes 41 full chunks and a last one of 143; the min keeps that one
    // from reading past the buffer.
    for (qsizetype at = 0; at < count; at += 777)
        writer.write(samples + at, std::min<qsizetype>(777, count - at));
    EXPECT_EQ(writer.sampleCount(), count);
    // The file is read while the writer is still in scope, so waiting for its destructor to
    // complete the file would be too late.
    writer.finish();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AudioFiles, AnAacRecordingReadsBackAsTheSoundThatWentIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.m4a"));
    const QByteArray pcm = testing_support::tone(2.0, 0.5);
    const QByteArray file = writeAac(path, pcm);

    // An MPEG-4 audio file, about 32 kbit/s, readable by the owner only.
    EXPECT_EQ(file.mid(4, 8), QByteArray("ftypM4A "));
    // Two seconds at 32000 bit/s are 8000 bytes; the bounds allow half as much either way.
    EXPECT_GT(file.size(), 4000);
    EXPECT_LT(file.size(), 12000);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QByteArray back = AudioFileReader::readPcm(path);
    // Two seconds, give or take the encoder's priming frames.
    EXPECT_NEAR(double(back.size() / 2), 32000.0, 2048.0);
    // The tone's loudness survives: a sine of amplitude 0.5 has an RMS of about 0.354.
    EXPECT_NEAR(rms(back, 4000, 28000), 0.354, 0.03);
}

TEST(AudioFiles, TheWriterNeverReplacesAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("taken.m4a"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    EXPECT_THROW(AacFileWriter(path, 16000, 32000), SpeechError);
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep me"));
}

TEST(AudioFiles, AFileLeftUnfinishedIsCompletedWhenTheWriterGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dropped.m4a"));
    {
        // No finish() here: the end of the block destroys the writer, and that alone has to leave
        // a readable file.
        AacFileWriter writer(path, 16000, 32000);
        const QByteArray pcm = testing_support::tone(1.0, 0.3);
        writer.write(reinterpret_cast<const qint16 *>(pcm.constData()), pcm.size() / 2);
    }
    EXPECT_NEAR(double(AudioFileReader::readPcm(path).size() / 2), 16000.0, 2048.0);
}

TEST(AudioFiles, OtherRatesAreConvertedTo16kHz)
{
    QTemporaryDir dir;
    // An 8 kHz file of one second becomes 16000 samples.
    const QString path = dir.filePath(QStringLiteral("8k.wav"));
    // The rate is given twice, once to make the samples and once for the WAV header, and the two
    // must agree for the second to last a second.
    ASSERT_TRUE(testing_support::writeWav(path, testing_support::tone(1.0, 0.5, 440, 8000), 8000));
    const QByteArray back = AudioFileReader::readPcm(path);
    EXPECT_NEAR(double(back.size() / 2), 16000.0, 64.0);
    EXPECT_NEAR(rms(back, 1000, 15000), 0.354, 0.02);
}

TEST(AudioFiles, UnreadableFilesAreWordedFailures)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.m4a"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    for (const QString &path : {garbage, dir.filePath(QStringLiteral("missing.m4a"))}) {
        try {
            AudioFileReader::readPcm(path);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the second path is still tried.
            ADD_FAILURE() << "read " << qPrintable(path);
        } catch (const SpeechError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(AudioFiles, ReadingStopsWhenCancelled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(testing_support::writeWav(path, testing_support::tone(3.0, 0.2)));
    // Set before the read begins, so the outcome does not depend on timing.
    const std::atomic_bool cancelled = true;
    EXPECT_THROW(AudioFileReader::readPcm(path, &cancelled), TaskCancelled);
}

} // namespace
