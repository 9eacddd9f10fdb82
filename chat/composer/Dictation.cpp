/*
 * Records the microphone into a file and turns it into text, through OpenAI when a key was given,
 * and with the on-device recognizer when there is no key or the service fails. start() leads to
 * the recording state, finish() to transcribing and then to idle or failed, and cancel() back to
 * idle from any of them. From finish() on, the file is m_pending, kept after a failed
 * transcription so that finish() can try it again. m_job numbers the transcriptions, so a result
 * that arrives after a cancel or a newer run is dropped.
 */
#include "chat/composer/Dictation.h"

#include "chat/composer/OpenAITranscription.h"
#include "chat/session/SessionModel.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/speech/AudioInput.h"
#include "core/speech/AudioRecorder.h"
#include "core/speech/MicrophoneInput.h"
#include "core/speech/PocketSphinxRecognizer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QUuid>

#include <cmath>

namespace {

void removeFile(const QString &path)
{
    // A recording that is already gone needs no deleting; nothing else can be done about one
    // that will not go, and the next start of the app tries again.
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcChat, "dictation: a recording could not be deleted");
}

// start() builds file names from these two and removeLeftoverRecordings() searches by them, so
// both must keep using the same pair.
const QString recordingPrefix = QStringLiteral("dictation-");
const QString recordingSuffix = QStringLiteral(".m4a");

} // namespace

const AudioRecorderSettings Dictation::recorderSettings{AudioRecorderSettings::aacFormat, 16000, 1, 32000};

Dictation::Problem::Problem(Kind kind) : UserError(QString()), m_kind(kind)
{
    switch (kind) {
    case Kind::microphoneDenied:
        setMessage(tr("Vantle isn't allowed to use the microphone. You can change that in Settings."));
        break;
    case Kind::couldNotRecord:
        setMessage(tr("The microphone couldn't start recording."));
        break;
    case Kind::languageUnsupported:
        setMessage(tr("Couldn't turn your recording into text: this device's speech recognition doesn't support "
                      "your language."));
        break;
    }
}

Dictation::Services Dictation::Services::system()
{
    return Services{std::make_shared<MicrophoneInput>(), std::make_shared<PocketSphinxRecognizer>(),
                    &OpenAITranscription::transcribe};
}

Dictation::Dictation(QObject *parent) : Dictation(Services::system(), parent) {}

Dictation::Dictation(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_lastSampleAt(Clock::current().now())
{}

Dictation::~Dictation()
{
    // The QPointer in a waiting transcribe() is not yet null while this body runs. The new job
    // number makes that run return without touching the object, even if cancelling resumes it at
    // once.
    ++m_job;
    if (m_transcribing)
        m_transcribing->cancel();
    if (m_noteTask)
        m_noteTask->cancel();
    // The path is read first because stop() destroys the recorder, and the file is deleted only
    // after recording has ended.
    const QString recording = m_recorder ? m_recorder->path() : QString();
    stop();
    removeFile(recording);
    discardPending();
}

// ---- Observed properties ----

void Dictation::setState(State state)
{
    // Like the setters below, this signals only on a real change, so callers may set the same
    // value repeatedly without waking the views.
    if (m_state == state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void Dictation::setLevels(QList<double> levels)
{
    if (m_levels == levels)
        return;
    m_levels = std::move(levels);
    Q_EMIT levelsChanged();
}

void Dictation::setLastSampleAt(Date date)
{
    if (m_lastSampleAt == date)
        return;
    m_lastSampleAt = date;
    Q_EMIT lastSampleAtChanged();
}

void Dictation::setStartedAt(std::optional<Date> date)
{
    if (m_startedAt == date)
        return;
    m_startedAt = date;
    Q_EMIT startedAtChanged();
}

void Dictation::setReachedLimit(bool reached)
{
    if (m_reachedLimit == reached)
        return;
    m_reachedLimit = reached;
    Q_EMIT reachedLimitChanged();
}

void Dictation::setNote(std::optional<QString> note)
{
    if (m_note == note)
        return;
    m_note = std::move(note);
    Q_EMIT noteChanged();
}

QVariant Dictation::startedAtValue() const
{
    // An invalid QVariant stands for no start time.
    return m_startedAt ? QVariant(m_startedAt->secondsSinceReferenceDate) : QVariant();
}

// ---- Recording ----

QString Dictation::recordingFolder()
{
    return AppPaths::privateTemp();
}

void Dictation::removeLeftoverRecordings()
{
    const QDir folder(recordingFolder());
    // The pattern matches every recording in the folder, including one being made or kept for
    // another try, so this must run before any dictation is under way.
    const QStringList names = folder.entryList({recordingPrefix + QLatin1Char('*') + recordingSuffix},
                                               QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        removeFile(folder.filePath(name));
}

QCoro::Task<void> Dictation::start(std::optional<QString> apiKey, QStringList keywords)
{
    if (isRecording() || isTranscribing())
        co_return;
    // Starting again after a failed transcription gives up the recording kept for another try.
    discardPending();
    if (m_noteTask)
        m_noteTask->cancel();
    m_noteTask.reset();
    setNote(std::nullopt);
    m_apiKey = std::move(apiKey);
    m_keywords = std::move(keywords);

    QPointer<Dictation> self(this);
    // The local shared pointer keeps the audio input alive while the permission is awaited, even
    // if this object is destroyed meanwhile.
    const std::shared_ptr<AudioInput> audio = m_services.audio;
    const bool granted = co_await audio->requestRecordPermission();
    // Gone, or another start won the race while the answer was awaited.
    if (!self || isRecording() || isTranscribing())
        co_return;
    if (!granted) {
        failStart(std::make_exception_ptr(Problem(Problem::Kind::microphoneDenied)));
        co_return;
    }

    // A fresh UUID gives each recording its own file, so deleting an old one can't hit a new one.
    const QString path = recordingFolder() + QLatin1Char('/') + recordingPrefix
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + recordingSuffix;
    try {
        std::unique_ptr<AudioRecorder> recorder = audio->makeRecorder(path, recorderSettings);
        if (!recorder->record(seconds(recordingLimit))) {
            // The recorder is destroyed before its file is deleted. The throw below is caught in
            // this same function and ends in failStart().
            recorder.reset();
            removeFile(path);
            throw Problem(Problem::Kind::couldNotRecord);
        }
        m_recorder = std::move(recorder);
    } catch (...) {
        failStart(std::current_exception());
        co_return;
    }

    const Date now = Clock::current().now();
    // The old levels, limit flag and times are replaced before the state changes, so whoever
    // reacts to the recording state already reads the new values. The meter task comes last
    // because sample() relies on that state.
    setLevels({});
    setReachedLimit(false);
    setStartedAt(now);
    setLastSampleAt(now);
    setState(State::recording());
    startMeterTask();
}

void Dictation::failStart(const std::exception_ptr &error)
{
    stop();
    // Nothing usable was recorded, so there is nothing to try again.
    setState(State::failed(errorText(error), false));
}

void Dictation::startMeterTask()
{
    // The loop holds a weak pointer, so it doesn't depend on this object staying alive between
    // samples. It ends when stop() or sample() cancels its handle.
    QPointer<Dictation> weak(this);
    m_meterTask = startTask("dictation levels", [weak](TaskHandle handle) -> QCoro::Task<void> {
        while (!handle.isCancelled()) {
            if (weak)
                weak->sample();
            try {
                co_await sleep(seconds(sampleInterval), handle);
            } catch (const TaskCancelled &) {
                // Cancelled, or the clock it slept on went away: either way the loop is over.
                co_return;
            }
        }
    });
}

void Dictation::sample()
{
    if (!m_recorder)
        return;
    if (m_recorder->isRecording()) {
        m_recorder->updateMeters();
        // The list is changed as a copy and set once, which gives one signal per sample. It keeps
        // the newest levelLimit values and drops the oldest from the front.
        QList<double> levels = m_levels;
        levels.append(level(m_recorder->averagePower(0)));
        if (levels.size() > levelLimit)
            levels.remove(0, levels.size() - levelLimit);
        setLevels(std::move(levels));
        setLastSampleAt(Clock::current().now());
    } else if (isRecording() && !m_reachedLimit) {
        // The recorder stopped by itself: the length limit.
        setReachedLimit(true);
        // No more levels will come, so the loop ends. The state stays at recording and the
        // recorder is kept, because finish() still needs the recorder's path.
        if (m_meterTask)
            m_meterTask->cancel();
        m_meterTask.reset();
    }
}

void Dictation::stop()
{
    // Ends metering and recording but leaves the file alone. Callers that want to delete or
    // transcribe it must read the path first, since the recorder is gone afterwards.
    if (m_meterTask)
        m_meterTask->cancel();
    m_meterTask.reset();
    if (m_recorder)
        m_recorder->stop();
    m_recorder.reset();
}

void Dictation::discardPending()
{
    if (m_pending)
        removeFile(*m_pending);
    m_pending.reset();
}

void Dictation::cancel()
{
    // The job number changes first, so that a transcription still being awaited returns no text
    // and leaves the state alone when it resumes.
    ++m_job;
    if (m_transcribing)
        m_transcribing->cancel();
    m_transcribing.reset();
    const QString recording = m_recorder ? m_recorder->path() : QString();
    stop();
    removeFile(recording);
    discardPending();
    setState(State::idle());
}

// ---- Finishing ----

QCoro::Task<std::optional<QString>> Dictation::finish()
{
    // Another try uses the kept file with the key and words given to start(). The path is passed
    // by value, because transcribe() assigns m_pending again.
    if (isFailed() && m_state.canRetry && m_pending)
        co_return co_await transcribe(*m_pending);
    if (!isRecording() || !m_recorder)
        co_return std::nullopt;
    const QString file = m_recorder->path();
    bool longEnough = false;
    // The length is measured by the clock from the start time, and exactly shortestRecording still
    // counts. Anything shorter is deleted and ends in idle without an error.
    if (m_startedAt)
        longEnough = Clock::current().now().secondsSince(*m_startedAt) >= shortestRecording;
    stop();
    if (longEnough)
        co_return co_await transcribe(file);
    removeFile(file);
    setState(State::idle());
    co_return std::nullopt;
}

QCoro::Task<void> Dictation::finish(SessionModel *into)
{
    // The chat may be closed while the transcription runs; its text is then dropped.
    const QPointer<SessionModel> model(into);
    const std::optional<QString> text = co_await finish();
    if (!text || text->isEmpty() || !model)
        co_return;
    // The composer's text is read only now, so what was typed during the transcription is kept and
    // the dictated text goes after it.
    model->setComposerText(joined(model->composerText(), *text));
}

QString Dictation::joined(const QString &composerText, const QString &dictated)
{
    if (composerText.isEmpty())
        return dictated;
    // "Fix" and "the bug" become "Fix the bug"; after "Fix " or a line break no second space is
    // added.
    if (composerText.endsWith(QLatin1Char(' ')) || composerText.endsWith(QLatin1Char('\n')))
        return composerText + dictated;
    return composerText + QLatin1Char(' ') + dictated;
}

double Dictation::level(double power)
{
    // Besides making quiet sound 0, this keeps the base below from going negative, for which a
    // fractional power gives NaN.
    if (power <= -50)
        return 0;
    // Maps -50 to 0 onto 0 to 1, with anything louder held at 1. The exponent pushes middle values
    // down: -25 gives 0.5 to the power 1.4, about 0.38, and -10 gives about 0.73.
    return std::pow((std::min(power, 0.0) + 50) / 50, 1.4);
}

QCoro::Task<std::optional<QString>> Dictation::transcribe(QString file)
{
    const int job = ++m_job;
    // Recorded before the wait, so that cancel() and the destructor can delete the file and a
    // failure leaves it ready for another try.
    m_pending = file;
    setState(State::transcribing());
    const TaskHandle handle;
    // cancel() and the destructor reach this run through the stored handle.
    m_transcribing = handle;
    QPointer<Dictation> self(this);
    // outcome() works on copies of all it needs and touches no member, so it can run to its end
    // after this object is gone. Members are used again only after the check below.
    const Outcome result = co_await outcome(m_services, file, m_apiKey, m_keywords, handle);
    // Gone, cancelled, or overtaken by a newer transcription while it ran.
    if (!self || m_job != job)
        co_return std::nullopt;
    m_transcribing.reset();
    switch (result.kind) {
    case Outcome::Kind::text:
        removeFile(file);
        m_pending.reset();
        setState(State::idle());
        showNote(result.note);
        co_return result.text;
    case Outcome::Kind::failed:
        // The file and m_pending stay, which is what lets finish() try again.
        setState(State::failed(result.text, true));
        co_return std::nullopt;
    case Outcome::Kind::cancelled:
        break;
    }
    co_return std::nullopt;
}

void Dictation::showNote(std::optional<QString> note)
{
    // The old timer is cancelled first, or it would clear the new note too early.
    if (m_noteTask)
        m_noteTask->cancel();
    m_noteTask.reset();
    // Taken before the move below, after which the note's content can't be relied on.
    const bool shown = note.has_value();
    setNote(std::move(note));
    if (!shown)
        return;
    QPointer<Dictation> weak(this);
    m_noteTask = startTask("dictation note", [weak](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(noteSeconds), handle);
        } catch (const TaskCancelled &) {
            // Cancelled: a newer note or a new start took its place. Or the clock went.
            co_return;
        }
        if (weak && !handle.isCancelled())
            weak->setNote(std::nullopt);
    });
}

// ---- Producing the text ----

QCoro::Task<Dictation::Outcome> Dictation::outcome(Services services, QString file, std::optional<QString> apiKey,
                                                   QStringList keywords, TaskHandle handle)
{
    // Set once the service failed: the cause phrase for the note, and the sentence to show when
    // on-device recognition fails too.
    std::optional<QString> reason;
    std::optional<QString> serviceFailure;

    if (apiKey) {
        // Runs at most twice, since a second try needs a failure without an answer on attempt 1.
        for (int attempt = 1;; ++attempt) {
            if (handle.isCancelled())
                co_return Outcome::cancelled();
            std::exception_ptr error;
            QString text;
            try {
                text = co_await services.service(file, *apiKey, keywords, handle);
            } catch (...) {
                error = std::current_exception();
            }
            // A result from the service carries no note. Empty text counts as success too;
            // finish(SessionModel *) then leaves the composer unchanged.
            if (!error)
                co_return Outcome::recognised(text, std::nullopt);
            bool retry = false;
            try {
                std::rethrow_exception(error);
            } catch (const TaskCancelled &) {
                // No reason is set for a cancelled request; the check after the loop ends the run
                // if the handle was cancelled.
                retry = false;
            } catch (const OpenAITranscription::Failure &failure) {
                // Status 0 and 500 to 599 count as no answer and are tried once more: 503 twice
                // moves on to the on-device recognizer, while 401 does so at once with its own
                // reason.
                const bool noAnswer = failure.status == 0 || (failure.status >= 500 && failure.status <= 599);
                reason = noAnswer ? tr("OpenAI didn't answer")
                                  : OpenAITranscription::failureText(failure.status, failure.timedOut);
                serviceFailure = failure.errorDescription();
                retry = noAnswer && attempt == 1;
            } catch (...) {
                reason = tr("OpenAI didn't answer");
                serviceFailure = tr("Couldn't turn your recording into text: ") + errorText(error);
            }
            if (!retry)
                break;
        }
    }
    // Keeps a cancelled run from starting the on-device recognition.
    if (handle.isCancelled())
        co_return Outcome::cancelled();

    std::exception_ptr error;
    QString text;
    try {
        text = co_await transcribeOnDevice(services.recognizer, file, keywords, handle);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        // Says why the service wasn't used, if it was tried: "Transcribed on this computer; OpenAI
        // didn't answer."
        const QString note = reason ? tr("Transcribed on this computer") + QStringLiteral("; ") + *reason + QLatin1Char('.')
                                    : tr("Transcribed on this computer.");
        co_return Outcome::recognised(text, note);
    }
    // Checked before the failures, because a cancelled recognition may also arrive here as an
    // exception and must not be shown as an error.
    if (handle.isCancelled())
        co_return Outcome::cancelled();
    // When both ways failed, the service's failure is shown rather than the recognizer's.
    if (serviceFailure)
        co_return Outcome::failure(*serviceFailure);
    try {
        std::rethrow_exception(error);
    } catch (const Problem &problem) {
        // A Problem's message is already a whole sentence, so it gets no prefix, unlike other
        // errors.
        co_return Outcome::failure(problem.message());
    } catch (...) {
        co_return Outcome::failure(tr("Couldn't turn your recording into text: ") + errorText(error));
    }
}

QCoro::Task<QString> Dictation::transcribeOnDevice(std::shared_ptr<SpeechRecognizer> recognizer, QString file,
                                                   QStringList keywords, TaskHandle handle)
{
    const std::optional<QLocale> locale = recognizer->supportedLocale(QLocale());
    if (!locale)
        throw Problem(Problem::Kind::languageUnsupported);
    if (recognizer->needsModel(*locale)) {
        co_await recognizer->installModel(*locale);
        // installModel() takes no handle, so a cancel during the installation is noticed only
        // here, before recognition begins.
        handle.throwIfCancelled();
    }
    const QStringList segments = co_await recognizer->recognize(file, *locale, keywords, handle);
    // The segments are joined with nothing between them, so they must bring their own spaces:
    // "Open the" and " file " give "Open the file".
    co_return segments.join(QString()).trimmed();
}
