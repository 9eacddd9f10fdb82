#pragma once

// An AAC file written through FFmpeg: the encoder, the MPEG-4 audio container and the file.

#include "core/speech/AudioCodecs.h"

class LibavAacEncoder : public AacEncoder {
public:
    // Throws SpeechError; a file it created is removed again when starting fails.
    LibavAacEncoder(const QString &path, int sampleRate, int bitRate);
    ~LibavAacEncoder() override;

    void write(const qint16 *samples, qsizetype count) override;
    void finish() override;

private:
    struct State;
    std::unique_ptr<State> d;
};
