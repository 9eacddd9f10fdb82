#pragma once

// A recorder of 16-bit mono samples from a live source (the microphone, or a sound file in tests)
// into an AAC file, with the input's average power for level meters and a length limit.

#include "core/speech/AudioRecorder.h"
#include "core/speech/AudioRecorderSettings.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class AacFileWriter;
class PcmSource;

class PcmRecorder final : public QObject, public AudioRecorder {
    Q_OBJECT
public:
    // Creates the file for `settings` (AAC only). Throws SpeechError when the file or the encoder
    // cannot be made.
    PcmRecorder(std::unique_ptr<PcmSource> source, const QString &path, const AudioRecorderSettings &settings);
    ~PcmRecorder() override;

    QString path() const override { return m_path; }
    bool record(Duration limit) override;
    void stop() override;
    bool isRecording() const override { return m_recording; }
    void updateMeters() override;
    double averagePower(int channel) const override;

    // The power of a stretch of samples in decibels relative to full scale; -160 for silence.
    static double power(double sumOfSquares, qint64 count);

private:
    void take(const QByteArray &pcm);
    // Ends the recording: the source stopped, the file completed.
    void end();

    std::unique_ptr<PcmSource> m_source;
    std::unique_ptr<AacFileWriter> m_writer;
    QString m_path;
    AudioRecorderSettings m_settings;
    QByteArray m_partial; // an odd byte left over from the last chunk
    qint64 m_limit = 0;   // samples
    bool m_started = false;
    bool m_recording = false;
    bool m_ending = false;
    double m_sumOfSquares = 0;
    qint64 m_measured = 0;
    double m_power = -160;
};
