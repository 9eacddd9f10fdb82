#pragma once

// One recording into a sound file, with the input's average power on demand.

#include "core/Clock.h"

#include <QString>

class AudioRecorder {
public:
    AudioRecorder() = default;
    AudioRecorder(const AudioRecorder &) = delete;
    AudioRecorder &operator=(const AudioRecorder &) = delete;
    virtual ~AudioRecorder() = default;

    // The file the recording is written to.
    virtual QString path() const = 0;
    // Starts recording; it stops by itself once `limit` of sound is recorded. False when the
    // input refuses to start (or this recorder already ran).
    virtual bool record(Duration limit) = 0;
    // Ends the recording and completes the file. Nothing when it is not recording.
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;
    // Measures the input taken since the last call; averagePower() then reads it.
    virtual void updateMeters() = 0;
    // The average power of a channel at the last updateMeters(), in decibels relative to full
    // scale (0 the loudest; -160 for silence or before any sound).
    virtual double averagePower(int channel) const = 0;
};
