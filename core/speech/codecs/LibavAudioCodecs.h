#pragma once

// The audio codecs on FFmpeg, the object the module gives the program.

#include "core/speech/AudioCodecs.h"

class LibavAudioCodecs : public AudioCodecs {
public:
    std::unique_ptr<AacEncoder> createAac(const QString &path, int sampleRate, int bitRate) override;
    QByteArray readPcm(const QString &path, int sampleRate, const std::atomic_bool *cancelled) override;
};
