#pragma once

// Sound files for speech tests: a sentence spoken by flite (a Debian package scripts/setup
// installs), and tones and silence written as WAV.

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cmath>

namespace testing_support {

// Speaks `text` into a WAV file at `path` with a flite voice ("rms" speaks at 16 kHz, "kal" at
// 8 kHz). False when flite is missing or fails.
inline bool speak(const QString &text, const QString &path, const QString &voice = QStringLiteral("rms"))
{
    QProcess flite;
    flite.start(QStringLiteral("flite"),
                {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), path});
    return flite.waitForFinished(60000) && flite.exitStatus() == QProcess::NormalExit && flite.exitCode() == 0
        && QFile::exists(path);
}

// 16-bit mono samples of a sine tone; amplitude 0 gives silence.
inline QByteArray tone(double seconds, double amplitude, double frequency = 440, int rate = 16000)
{
    const int count = int(seconds * rate);
    QByteArray pcm(count * 2, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < count; ++i)
        samples[i] = qint16(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * frequency * i / rate)));
    return pcm;
}

// Writes 16-bit mono samples as a WAV file.
inline bool writeWav(const QString &path, const QByteArray &pcm, int rate = 16000)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
    return out.status() == QDataStream::Ok;
}

} // namespace testing_support
