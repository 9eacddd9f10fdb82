#include "core/speech/AudioFileReader.h"

#include "core/speech/AudioCodecs.h"

QByteArray AudioFileReader::readPcm(const QString &path, const std::atomic_bool *cancelled)
{
    return AudioCodecs::instance().readPcm(path, sampleRate, cancelled);
}
