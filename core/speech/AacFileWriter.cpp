#include "core/speech/AacFileWriter.h"

#include "core/Log.h"
#include "core/speech/AudioCodecs.h"

AacFileWriter::AacFileWriter(const QString &path, int sampleRate, int bitRate)
    : m_encoder(AudioCodecs::instance().createAac(path, sampleRate, bitRate))
{}

AacFileWriter::~AacFileWriter()
{
    try {
        finish();
    } catch (const std::exception &e) {
        qCWarning(lcChat, "dictation recording: completing the file failed: %s", e.what());
    }
}

void AacFileWriter::write(const qint16 *samples, qsizetype count)
{
    if (m_finished || count <= 0)
        return;
    m_encoder->write(samples, count);
    m_written += count;
}

void AacFileWriter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_encoder->finish();
}

bool AacFileWriter::isFinished() const
{
    return m_finished;
}

qint64 AacFileWriter::sampleCount() const
{
    return m_written;
}
