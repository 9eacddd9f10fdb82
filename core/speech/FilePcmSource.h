#pragma once

// A sound file played as if it were spoken into the microphone: its samples in chunks on the app
// clock, in real time, then silence until stopped. Tests record from it where no microphone is.

#include "core/Clock.h"
#include "core/speech/PcmSource.h"

#include <QString>

class FilePcmSource final : public PcmSource {
    Q_OBJECT
public:
    // The file is decoded to 16 kHz mono when the source starts.
    explicit FilePcmSource(QString path, QObject *parent = nullptr);
    ~FilePcmSource() override;

    static constexpr double chunkSeconds = 0.05;

    // False when the file cannot be read.
    bool start() override;
    void stop() override;

private:
    void next();

    QString m_path;
    QByteArray m_pcm;
    qsizetype m_at = 0;
    bool m_running = false;
    ClockTimer m_timer;
};
