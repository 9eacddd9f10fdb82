#pragma once

// The desktop's default sound input, through Qt Multimedia, as 16-bit mono samples.

#include "core/speech/PcmSource.h"

#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

class MicrophoneSource final : public PcmSource {
    Q_OBJECT
public:
    explicit MicrophoneSource(int sampleRate, QObject *parent = nullptr);
    ~MicrophoneSource() override;

    // False when there is no input device or it will not open.
    bool start() override;
    void stop() override;

private:
    void deliver();

    int m_sampleRate;
    std::unique_ptr<QAudioSource> m_input;
    QPointer<QIODevice> m_device;
};
