#include "core/speech/MicrophoneSource.h"

#include "core/Log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

MicrophoneSource::MicrophoneSource(int sampleRate, QObject *parent) : PcmSource(parent), m_sampleRate(sampleRate) {}

MicrophoneSource::~MicrophoneSource()
{
    if (m_input)
        m_input->stop();
}

bool MicrophoneSource::start()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        qCInfo(lcChat, "dictation: there is no sound input");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(m_sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_input = std::make_unique<QAudioSource>(device, format);
    m_device = m_input->start();
    if (!m_device || m_input->error() != QAudio::NoError) {
        qCWarning(lcChat, "dictation: the sound input did not start (error %d)", int(m_input->error()));
        m_input.reset();
        return false;
    }
    connect(m_device, &QIODevice::readyRead, this, &MicrophoneSource::deliver);
    connect(m_input.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_input && m_input->error() != QAudio::NoError) {
            qCWarning(lcChat, "dictation: the sound input stopped (error %d)", int(m_input->error()));
            Q_EMIT ended();
        }
    });
    return true;
}

void MicrophoneSource::stop()
{
    if (!m_input)
        return;
    deliver();
    m_input->disconnect(this);
    m_input->stop();
    m_input.reset();
}

void MicrophoneSource::deliver()
{
    if (!m_device)
        return;
    const QByteArray pcm = m_device->readAll();
    if (!pcm.isEmpty())
        Q_EMIT samples(pcm);
}
