#pragma once

// A recorder for model tests: it writes a small file at once, reports the power the test sets,
// and stops by itself when the test says.

#include "core/speech/AudioRecorder.h"

#include <QFile>

#include <memory>

class FakeAudioRecorder final : public AudioRecorder {
public:
    // What the test sees and sets; outlives the recorder.
    struct Script {
        bool refuseToStart = false;
        double power = -160;
        bool recording = false;
        bool stoppedByItself = false;
        int meterUpdates = 0;
        int stops = 0;
        Duration limit{};
        QString path;
    };

    FakeAudioRecorder(const QString &path, std::shared_ptr<Script> script) : m_script(std::move(script))
    {
        m_script->path = path;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.write("fake recording");
    }

    QString path() const override { return m_script->path; }
    bool record(Duration limit) override
    {
        m_script->limit = limit;
        m_script->recording = !m_script->refuseToStart;
        return m_script->recording;
    }
    void stop() override
    {
        if (m_script->recording)
            ++m_script->stops;
        m_script->recording = false;
    }
    bool isRecording() const override { return m_script->recording; }
    void updateMeters() override { ++m_script->meterUpdates; }
    double averagePower(int) const override { return m_script->power; }

    // The length limit: the recorder stops by itself.
    static void reachLimit(Script &script)
    {
        script.recording = false;
        script.stoppedByItself = true;
    }

private:
    std::shared_ptr<Script> m_script;
};
