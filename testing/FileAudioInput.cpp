/*
 * Grants recording at once and feeds the real PcmRecorder from a source built anew on the sound
 * file for each recorder.
 */
#include "testing/FileAudioInput.h"

#include "core/speech/FilePcmSource.h"
#include "core/speech/PcmRecorder.h"

QCoro::Task<bool> FileAudioInput::requestRecordPermission()
{
    co_return true;
}

std::unique_ptr<AudioRecorder> FileAudioInput::makeRecorder(const QString &path, const AudioRecorderSettings &settings)
{
    return std::make_unique<PcmRecorder>(std::make_unique<FilePcmSource>(m_soundFile), path, settings);
}
