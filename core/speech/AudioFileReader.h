#pragma once

// Decodes a sound file of any format the decoders know into 16 kHz mono 16-bit samples.

#include <QByteArray>
#include <QString>

#include <atomic>

class AudioFileReader {
public:
    static constexpr int sampleRate = 16000;

    // The whole file as signed 16-bit native-endian mono samples at 16 kHz. Throws SpeechError
    // when the file cannot be opened or holds no sound it can decode; throws TaskCancelled once
    // `cancelled` is set. Any thread.
    static QByteArray readPcm(const QString &path, const std::atomic_bool *cancelled = nullptr);
};
