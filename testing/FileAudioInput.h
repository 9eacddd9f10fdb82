#pragma once

// An audio input whose recorders hear a sound file instead of a microphone: the real recorder,
// encoder and file, fed in real time on the app clock. For tests on machines without a microphone.

#include "core/speech/AudioInput.h"

#include <QString>

class FileAudioInput final : public AudioInput {
public:
    explicit FileAudioInput(QString soundFile) : m_soundFile(std::move(soundFile)) {}

    QCoro::Task<bool> requestRecordPermission() override;
    std::unique_ptr<AudioRecorder> makeRecorder(const QString &path, const AudioRecorderSettings &settings) override;

private:
    QString m_soundFile;
};
