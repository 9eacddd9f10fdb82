/*
 * Ties one composer to a Dictation that it watches through a QPointer. State and note changes are
 * copied into the busy flag, the failure and the note, and the bar is refreshed to show them.
 * Starting picks the OpenAI key and the expected words and hands both to the Dictation in a task;
 * finishing hands it the session model, whose composer text receives the result.
 */
#include "chat/composer/ComposerSpeech.h"

#include "agents/AgentDisplayName.h"
#include "agents/ApiKeyLibrary.h"
#include "chat/composer/ComposerBar.h"
#include "chat/composer/Dictation.h"
#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"
#include "core/vault/Vaults.h"

#include <QRegularExpression>

ComposerSpeech::ComposerSpeech(ComposerBar &bar) : QObject(&bar), m_bar(bar) {}

Dictation *ComposerSpeech::dictation() const
{
    return m_dictation.data();
}

void ComposerSpeech::setDictation(Dictation *dictation)
{
    if (m_dictation == dictation)
        return;
    // Cuts the old Dictation off, so that its later signals don't trigger more updates here.
    if (m_dictation)
        disconnect(m_dictation, nullptr, this, nullptr);
    m_dictation = dictation;
    if (dictation) {
        connect(dictation, &Dictation::stateChanged, this, &ComposerSpeech::followDictation);
        connect(dictation, &Dictation::noteChanged, this, &ComposerSpeech::followDictation);
    }
    // The new Dictation may already be recording or failed and has no reason to signal that again,
    // so its state is copied at once. With null this clears what the old one left behind.
    followDictation();
    Q_EMIT dictationChanged();
}

void ComposerSpeech::setDictationBusy(bool value)
{
    if (m_dictationBusy == value)
        return;
    m_dictationBusy = value;
    Q_EMIT dictationBusyChanged();
    m_bar.refresh();
}

void ComposerSpeech::setDictationFailure(const std::optional<QString> &message, bool canRetry)
{
    m_dictationFailure = message;
    m_dictationCanRetry = canRetry;
    m_bar.refresh();
}

void ComposerSpeech::setDictationNote(const std::optional<QString> &note)
{
    m_dictationNote = note;
    m_bar.refresh();
}

void ComposerSpeech::followDictation()
{
    if (!m_dictation) {
        setDictationBusy(false);
        setDictationFailure(std::nullopt, false);
        setDictationNote(std::nullopt);
        return;
    }
    setDictationBusy(m_dictation->isRecording() || m_dictation->isTranscribing());
    const auto &state = m_dictation->state();
    // In any other state the failure is cleared, so an old error leaves the status line as soon as
    // a new recording or another try begins.
    if (state.kind == Dictation::State::Kind::failed)
        setDictationFailure(state.message, state.canRetry);
    else
        setDictationFailure(std::nullopt, false);
    setDictationNote(m_dictation->note());
}

// ---- What it hears and with which key ----

QStringList ComposerSpeech::splitPath(const QString &path)
{
    // Built once and reused. "/srv/web/my-app" gives "srv", "web", "my-app", and "C:\src\app"
    // gives "C:", "src", "app".
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators, Qt::SkipEmptyParts);
}

QStringList ComposerSpeech::dictationWords() const
{
    QStringList words{QStringLiteral("Vantle"), QStringLiteral("vantled")};
    const SessionModel *model = m_bar.model();
    // Without a model an empty SessionInfo stands in, so the fixed words and the server name are
    // still passed on.
    const SessionInfo info = model ? model->info() : SessionInfo();
    words.append(agentDisplayName(info.agent));
    words.append(m_bar.serverName());
    words.append(splitPath(info.cwd));
    if (info.title)
        words.append(*info.title);
    return words;
}

void ComposerSpeech::setApiKeys(ApiKeyLibrary *keys, SecretReader reader)
{
    m_apiKeys = keys;
    m_readSecret = std::move(reader);
}

std::optional<QString> ComposerSpeech::dictationKey() const
{
    if (!m_apiKeys)
        return std::nullopt;
    const SecretReader reader = m_readSecret
        ? m_readSecret
        : SecretReader([](const QString &fingerprint) { return ApiKeyVault::value(fingerprint); });
    return dictationKey(m_apiKeys->keys(), m_apiKeys->defaults(), reader);
}

std::optional<QString> ComposerSpeech::dictationKey(const QList<ApiKey> &keys, const QMap<QString, QString> &defaults,
                                                    const SecretReader &reader)
{
    const QString env = QStringLiteral("OPENAI_API_KEY");
    std::optional<ApiKey> chosen;
    // The default counts only when a listed key has its fingerprint and is for this variable;
    // otherwise the first key for the variable is taken. With A for another variable and B and C
    // for this one, default C gives C, while default A or a removed key gives B.
    if (const auto fingerprint = defaults.find(env); fingerprint != defaults.end())
        for (const auto &key : keys)
            if (key.fingerprint == *fingerprint && key.envName == env)
                chosen = key;
    if (!chosen)
        for (const auto &key : keys)
            if (key.envName == env) {
                chosen = key;
                break;
            }
    if (!chosen || !reader)
        return std::nullopt;
    try {
        return reader(chosen->fingerprint);
    } catch (const std::exception &error) {
        // The dictation then runs on this computer; the reason is logged without the key.
        qWarning("The speech-to-text key could not be read (%s); dictating on this computer.", error.what());
        return std::nullopt;
    }
}

// ---- Actions ----

void ComposerSpeech::startDictation()
{
    if (!m_dictation)
        return;
    const auto key = dictationKey();
    QPointer<ComposerSpeech> self(this);
    QPointer<Dictation> dictation = m_dictation;
    // This object or the Dictation may be gone by the time the task runs, so it holds QPointers
    // and checks both before use.
    startTask("composer dictation", [self, dictation, key](TaskHandle) -> QCoro::Task<void> {
        if (!self || !dictation)
            co_return;
        const QStringList words = self->dictationWords();
        co_await dictation->start(key, words);
    });
}

void ComposerSpeech::finishDictation()
{
    QPointer<Dictation> dictation = m_dictation;
    // The model is taken when the dictation is ended, not when the text arrives, so the text goes
    // to that chat even if the bar has moved to another one.
    QPointer<SessionModel> model = m_bar.model();
    if (!dictation || !model)
        return;
    startTask("composer dictation end", [dictation, model](TaskHandle) -> QCoro::Task<void> {
        if (dictation && model)
            co_await dictation->finish(model.data());
    });
}

void ComposerSpeech::cancelDictation()
{
    if (m_dictation)
        m_dictation->cancel();
}

void ComposerSpeech::dropRecording()
{
    // Unlike cancelDictation(), this leaves a running transcription, or a failed one kept for
    // another try, alone.
    if (m_dictation && m_dictation->isRecording())
        m_dictation->cancel();
}

void ComposerSpeech::finishRecording()
{
    // The check matters because finishDictation() on a failed dictation would start its
    // transcription again.
    if (m_dictation && m_dictation->isRecording())
        finishDictation();
}
