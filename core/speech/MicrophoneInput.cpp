#include "core/speech/MicrophoneInput.h"

#include "core/speech/MicrophoneSource.h"
#include "core/speech/PcmRecorder.h"

QCoro::Task<bool> MicrophoneInput::requestRecordPermission()
{
    co_return true;
}

std::unique_ptr<AudioRecorder> MicrophoneInput::makeRecorder(const QString &path, const AudioRecorderSettings &settings)
{
    return std::make_unique<PcmRecorder>(std::make_unique<MicrophoneSource>(settings.sampleRate), path, settings);
}
