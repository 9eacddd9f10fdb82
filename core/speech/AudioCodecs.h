#pragma once

// The AAC encoder and the sound file decoders, kept in a module of their own that is loaded the
// first time a recording is written or read: linked into the program, FFmpeg's libraries and the
// hundred libraries they pull in would add a large share to every start of the app.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

// One AAC file being written. Failures throw SpeechError.
class AacEncoder {
public:
    virtual ~AacEncoder() = default;
    // Encodes signed 16-bit mono samples.
    virtual void write(const qint16 *samples, qsizetype count) = 0;
    // Encodes what is buffered, writes the file's index and closes it. Called once.
    virtual void finish() = 0;
};

class AudioCodecs {
public:
    virtual ~AudioCodecs() = default;

    // Creates the file (it must not exist yet) with mode 0600 and starts the encoder.
    virtual std::unique_ptr<AacEncoder> createAac(const QString &path, int sampleRate, int bitRate) = 0;
    // The whole file as signed 16-bit native-endian mono samples at `sampleRate`; throws
    // TaskCancelled once `cancelled` is set.
    virtual QByteArray readPcm(const QString &path, int sampleRate, const std::atomic_bool *cancelled) = 0;

    // The module's codecs, loaded on the first call from any thread and kept for the life of the
    // process. Throws SpeechError when the module cannot be loaded.
    static AudioCodecs &instance();
};

// The function the module exports under the name "vantleAudioCodecs".
using AudioCodecsEntry = AudioCodecs *();
