#pragma once

// Where recordings come from: the permission to record and a recorder for a file.

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class AudioRecorder;
struct AudioRecorderSettings;

class AudioInput {
public:
    AudioInput() = default;
    AudioInput(const AudioInput &) = delete;
    AudioInput &operator=(const AudioInput &) = delete;
    virtual ~AudioInput() = default;

    // Asks the user, where the system asks, whether the app may record; true when it may.
    virtual QCoro::Task<bool> requestRecordPermission() = 0;
    // A recorder that writes a new file at `path` (mode 0600). Throws SpeechError when the file
    // or the encoder cannot be made.
    virtual std::unique_ptr<AudioRecorder> makeRecorder(const QString &path, const AudioRecorderSettings &settings) = 0;
};
