#pragma once

// Encodes signed 16-bit mono samples as AAC into a new MPEG-4 audio file (.m4a).

#include <QString>

#include <memory>

class AacEncoder;

class AacFileWriter {
public:
    // Creates the file (it must not exist yet) with mode 0600 and starts the encoder. Throws
    // SpeechError when either fails.
    AacFileWriter(const QString &path, int sampleRate, int bitRate);
    // Completes the file when finish() was not called, logging a failure.
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter &) = delete;
    AacFileWriter &operator=(const AacFileWriter &) = delete;

    // Encodes samples. Throws SpeechError when encoding or writing fails.
    void write(const qint16 *samples, qsizetype count);
    // Encodes what is buffered, writes the file's index and closes it. Throws SpeechError; does
    // nothing the second time.
    void finish();
    bool isFinished() const;
    // Samples written so far.
    qint64 sampleCount() const;

private:
    std::unique_ptr<AacEncoder> m_encoder;
    qint64 m_written = 0;
    bool m_finished = false;
};
