#pragma once

// Recordings from the desktop's default sound input. Linux desktops ask no permission to record
// (sandboxes aside), so the permission is always given; a computer without an input fails when
// recording starts.

#include "core/speech/AudioInput.h"

class MicrophoneInput final : public AudioInput {
public:
    QCoro::Task<bool> requestRecordPermission() override;
    std::unique_ptr<AudioRecorder> makeRecorder(const QString &path, const AudioRecorderSettings &settings) override;
};
