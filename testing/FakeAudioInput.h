#pragma once

// An audio input for model tests: the permission answer and the recorders are the test's.

#include "core/speech/AudioInput.h"
#include "core/speech/SpeechError.h"
#include "testing/FakeAudioRecorder.h"

#include <QStringList>

class FakeAudioInput final : public AudioInput {
public:
    bool permission = true;
    // Set: making a recorder throws SpeechError with this sentence.
    QString makeError;
    bool refuseToStart = false;
    int permissionRequests = 0;
    QStringList paths;
    // The script of the last recorder made.
    std::shared_ptr<FakeAudioRecorder::Script> last;

    QCoro::Task<bool> requestRecordPermission() override
    {
        ++permissionRequests;
        co_return permission;
    }
    std::unique_ptr<AudioRecorder> makeRecorder(const QString &path, const AudioRecorderSettings &) override
    {
        if (!makeError.isEmpty())
            throw SpeechError(makeError);
        paths.append(path);
        last = std::make_shared<FakeAudioRecorder::Script>();
        last->refuseToStart = refuseToStart;
        return std::make_unique<FakeAudioRecorder>(path, last);
    }
};
