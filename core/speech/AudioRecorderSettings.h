#pragma once

// How a recording is encoded: format code, sample rate, channels and bit rate.

#include <QtGlobal>

struct AudioRecorderSettings {
    // MPEG-4 AAC, the format code 'aac '.
    static constexpr quint32 aacFormat = 0x61616320;

    quint32 formatID = aacFormat;
    int sampleRate = 16000;
    int channels = 1;
    int bitRate = 32000;

    bool operator==(const AudioRecorderSettings &) const = default;
};
