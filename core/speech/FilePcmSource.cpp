#include "core/speech/FilePcmSource.h"

#include "core/Log.h"
#include "core/speech/AudioFileReader.h"

#include <QPointer>

FilePcmSource::FilePcmSource(QString path, QObject *parent) : PcmSource(parent), m_path(std::move(path)) {}

FilePcmSource::~FilePcmSource()
{
    m_timer.cancel();
}

bool FilePcmSource::start()
{
    try {
        m_pcm = AudioFileReader::readPcm(m_path);
    } catch (const std::exception &e) {
        qCWarning(lcChat, "dictation: the sound file could not be read: %s", e.what());
        return false;
    }
    m_at = 0;
    m_running = true;
    Clock &clock = Clock::current();
    m_timer = ClockTimer(clock, clock.schedule(seconds(chunkSeconds), [self = QPointer(this)] {
        if (self)
            self->next();
    }));
    return true;
}

void FilePcmSource::stop()
{
    m_running = false;
    m_timer.cancel();
}

void FilePcmSource::next()
{
    if (!m_running)
        return;
    const qsizetype chunk = qsizetype(chunkSeconds * AudioFileReader::sampleRate) * 2;
    QByteArray pcm = m_pcm.mid(m_at, chunk);
    m_at += pcm.size();
    if (pcm.size() < chunk)
        pcm.append(QByteArray(chunk - pcm.size(), '\0'));
    Clock &clock = Clock::current();
    m_timer = ClockTimer(clock, clock.schedule(seconds(chunkSeconds), [self = QPointer(this)] {
        if (self)
            self->next();
    }));
    Q_EMIT samples(pcm);
}
