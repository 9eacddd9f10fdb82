#include "core/speech/PcmRecorder.h"

#include "core/Log.h"
#include "core/speech/AacFileWriter.h"
#include "core/speech/PcmSource.h"
#include "core/speech/SpeechError.h"

#include <QCoreApplication>

#include <cmath>
#include <cstring>
#include <vector>

PcmRecorder::PcmRecorder(std::unique_ptr<PcmSource> source, const QString &path, const AudioRecorderSettings &settings)
    : m_source(std::move(source)), m_path(path), m_settings(settings)
{
    if (settings.formatID != AudioRecorderSettings::aacFormat || settings.channels != 1)
        throw SpeechError(QCoreApplication::translate("PcmRecorder", "Recordings can only be made as mono AAC."));
    m_writer = std::make_unique<AacFileWriter>(path, settings.sampleRate, settings.bitRate);
    connect(m_source.get(), &PcmSource::samples, this, &PcmRecorder::take);
    connect(m_source.get(), &PcmSource::ended, this, &PcmRecorder::end);
}

PcmRecorder::~PcmRecorder()
{
    stop();
}

bool PcmRecorder::record(Duration limit)
{
    if (m_started)
        return false;
    m_started = true;
    m_limit = qint64(std::floor(toSeconds(limit) * m_settings.sampleRate));
    m_recording = true;
    if (!m_source->start()) {
        m_recording = false;
        return false;
    }
    return true;
}

void PcmRecorder::stop()
{
    if (m_recording)
        end();
}

void PcmRecorder::end()
{
    if (!m_recording || m_ending)
        return;
    m_ending = true;
    // The source hands over what it still holds before it stops.
    m_source->stop();
    m_recording = false;
    try {
        m_writer->finish();
    } catch (const std::exception &e) {
        qCWarning(lcChat, "dictation recording: %s", e.what());
    }
    m_ending = false;
}

void PcmRecorder::take(const QByteArray &pcm)
{
    if (!m_recording)
        return;
    QByteArray bytes = m_partial + pcm;
    m_partial = bytes.size() % 2 ? bytes.right(1) : QByteArray();
    qint64 count = bytes.size() / 2;
    const qint64 room = m_limit - m_writer->sampleCount();
    const bool reachesLimit = count >= room;
    count = std::max<qint64>(0, std::min(count, room));
    std::vector<qint16> samples(static_cast<size_t>(count));
    std::memcpy(samples.data(), bytes.constData(), size_t(count) * 2);
    for (const qint16 sample : samples) {
        const double v = double(sample) / 32768.0;
        m_sumOfSquares += v * v;
    }
    m_measured += count;
    try {
        m_writer->write(samples.data(), count);
    } catch (const std::exception &e) {
        qCWarning(lcChat, "dictation recording stopped: %s", e.what());
        end();
        return;
    }
    if (reachesLimit)
        end();
}

void PcmRecorder::updateMeters()
{
    if (m_measured > 0)
        m_power = power(m_sumOfSquares, m_measured);
    m_sumOfSquares = 0;
    m_measured = 0;
}

double PcmRecorder::averagePower(int channel) const
{
    return channel == 0 ? m_power : -160;
}

double PcmRecorder::power(double sumOfSquares, qint64 count)
{
    if (count <= 0 || sumOfSquares <= 0)
        return -160;
    return std::max(-160.0, 10.0 * std::log10(sumOfSquares / double(count)));
}
