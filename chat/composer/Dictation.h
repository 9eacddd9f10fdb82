#pragma once

// The composer's dictation: records the user's voice into a temporary file, publishes the input
// levels for the waveform, and turns the recording into text with the speech-to-text service
// (with the user's key) or on this computer, appending it to the chat's composer text.

#include "core/Clock.h"
#include "core/Date.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "core/speech/AudioRecorderSettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AudioInput;
class AudioRecorder;
class SessionModel;
class SpeechRecognizer;

class Dictation : public QObject {
    Q_OBJECT
    // For views: the state as flags and the failure's sentence.
    Q_PROPERTY(bool recording READ isRecording NOTIFY stateChanged)
    Q_PROPERTY(bool transcribing READ isTranscribing NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ isFailed NOTIFY stateChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)
    Q_PROPERTY(QList<double> levels READ levels NOTIFY levelsChanged)
    // Seconds since the reference date.
    Q_PROPERTY(double lastSampleAt READ lastSampleAtSeconds NOTIFY lastSampleAtChanged)
    // Seconds since the reference date, or undefined.
    Q_PROPERTY(QVariant startedAt READ startedAtValue NOTIFY startedAtChanged)
    Q_PROPERTY(bool reachedLimit READ reachedLimit NOTIFY reachedLimitChanged)
    // The note's text, or undefined.
    Q_PROPERTY(QVariant note READ noteValue NOTIFY noteChanged)

public:
    struct State {
        enum class Kind { idle, recording, transcribing, failed };
        Kind kind = Kind::idle;
        // failed: the sentence to show, and whether finish() may transcribe the kept recording again.
        QString message;
        bool canRetry = false;

        static State idle() { return {}; }
        static State recording() { return {Kind::recording}; }
        static State transcribing() { return {Kind::transcribing}; }
        static State failed(QString message, bool canRetry) { return {Kind::failed, std::move(message), canRetry}; }
        bool operator==(const State &) const = default;
    };

    // The result of one transcription run.
    struct Outcome {
        enum class Kind { text, failed, cancelled };
        Kind kind = Kind::cancelled;
        QString text;                // text: the recognised text; failed: the sentence
        std::optional<QString> note; // text: the note to show

        static Outcome recognised(QString text, std::optional<QString> note)
        {
            return {Kind::text, std::move(text), std::move(note)};
        }
        static Outcome failure(QString sentence) { return {Kind::failed, std::move(sentence), std::nullopt}; }
        static Outcome cancelled() { return {}; }
        bool operator==(const Outcome &) const = default;
    };

    class Problem : public UserError {
    public:
        enum class Kind { microphoneDenied, couldNotRecord, languageUnsupported };
        explicit Problem(Kind kind);
        Kind kind() const { return m_kind; }

    private:
        Kind m_kind;
    };

    // What a dictation records with and recognises with.
    struct Services {
        std::shared_ptr<AudioInput> audio;
        // On-device recognition.
        std::shared_ptr<SpeechRecognizer> recognizer;
        // The speech-to-text service: file, key, hints, handle → text.
        std::function<QCoro::Task<QString>(QString, QString, QStringList, TaskHandle)> service;

        // The microphone, PocketSphinx and OpenAITranscription.
        static Services system();
    };

    static constexpr int levelLimit = 200;
    static constexpr double sampleInterval = 0.05;
    static constexpr double recordingLimit = 600;
    static constexpr double shortestRecording = 0.4;
    static constexpr double noteSeconds = 12;

    static const AudioRecorderSettings recorderSettings;

    explicit Dictation(QObject *parent = nullptr);
    explicit Dictation(Services services, QObject *parent = nullptr);
    // Drops the dictation: running work is cancelled and its files deleted.
    ~Dictation() override;

    // Begins a recording; `apiKey` is the user's OpenAI key (none: transcribed on this computer),
    // `keywords` words recognition should expect. Does nothing while recording or transcribing.
    QCoro::Task<void> start(std::optional<QString> apiKey, QStringList keywords);
    // Ends the recording and transcribes it, or retries a failed transcription. The text, or none
    // when there is nothing to add.
    QCoro::Task<std::optional<QString>> finish();
    // finish(), then appends the text to the model's composer text.
    QCoro::Task<void> finish(SessionModel *into);
    // Throws the recording away and returns to idle. Never fails.
    Q_INVOKABLE void cancel();

    const State &state() const { return m_state; }
    bool isRecording() const { return m_state.kind == State::Kind::recording; }
    bool isTranscribing() const { return m_state.kind == State::Kind::transcribing; }
    bool isFailed() const { return m_state.kind == State::Kind::failed; }
    QString failureMessage() const { return m_state.message; }
    const QList<double> &levels() const { return m_levels; }
    Date lastSampleAt() const { return m_lastSampleAt; }
    double lastSampleAtSeconds() const { return m_lastSampleAt.secondsSinceReferenceDate; }
    std::optional<Date> startedAt() const { return m_startedAt; }
    QVariant startedAtValue() const;
    bool reachedLimit() const { return m_reachedLimit; }
    const std::optional<QString> &note() const { return m_note; }
    QVariant noteValue() const { return m_note ? QVariant(*m_note) : QVariant(); }
    // The recording being transcribed, or kept after a failed transcription.
    std::optional<QString> pending() const { return m_pending; }

    // The level shown for an average power in decibels: 0 at -50 dB or less, 1 at 0 dB or more.
    static double level(double power);
    // The composer text with dictated text added: directly after a space or line feed, else after
    // one space; the dictated text alone into an empty composer.
    static QString joined(const QString &composerText, const QString &dictated);
    // Produces the outcome for a recording: the service (one retry when it did not answer or had a
    // server error) when there is a key, on-device recognition without one or as the fallback.
    static QCoro::Task<Outcome> outcome(Services services, QString file, std::optional<QString> apiKey, QStringList keywords,
                                        TaskHandle handle);
    // Recognises a recording on this computer in the current locale's language. Throws Problem
    // (languageUnsupported) when the recognizer does not know it, else the recognizer's errors.
    static QCoro::Task<QString> transcribeOnDevice(std::shared_ptr<SpeechRecognizer> recognizer, QString file,
                                                   QStringList keywords, TaskHandle handle);
    // The folder recordings are made in, and the file name pattern.
    static QString recordingFolder();
    // Deletes recordings a previous run left behind. The app calls it at start.
    static void removeLeftoverRecordings();

Q_SIGNALS:
    void stateChanged();
    void levelsChanged();
    void lastSampleAtChanged();
    void startedAtChanged();
    void reachedLimitChanged();
    void noteChanged();

private:
    void setState(State state);
    void setLevels(QList<double> levels);
    void setLastSampleAt(Date date);
    void setStartedAt(std::optional<Date> date);
    void setReachedLimit(bool reached);
    void setNote(std::optional<QString> note);

    void failStart(const std::exception_ptr &error);
    void startMeterTask();
    void sample();
    void stop();
    void discardPending();
    QCoro::Task<std::optional<QString>> transcribe(QString file);
    void showNote(std::optional<QString> note);

    Services m_services;
    State m_state;
    QList<double> m_levels;
    Date m_lastSampleAt;
    std::optional<Date> m_startedAt;
    bool m_reachedLimit = false;
    std::optional<QString> m_note;

    std::unique_ptr<AudioRecorder> m_recorder;
    std::optional<TaskHandle> m_meterTask;
    std::optional<QString> m_pending;
    std::optional<QString> m_apiKey;
    std::optional<TaskHandle> m_noteTask;
    QStringList m_keywords;
    std::optional<TaskHandle> m_transcribing;
    int m_job = 0;
};
