#pragma once

// ComposerSpeech: the dictation of one composer: the Dictation the views give it, whether it is
// busy, its failure and note for the status line, the words it should expect, and the user's
// speech-to-text key.

#include "agents/ApiKey.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ApiKeyLibrary;
class ComposerBar;
class Dictation;
Q_MOC_INCLUDE("chat/composer/Dictation.h")

class ComposerSpeech : public QObject {
    Q_OBJECT
    Q_PROPERTY(Dictation *dictation READ dictation WRITE setDictation NOTIFY dictationChanged)
    Q_PROPERTY(bool dictationBusy READ dictationBusy WRITE setDictationBusy NOTIFY dictationBusyChanged)

public:
    explicit ComposerSpeech(ComposerBar &bar);

    Dictation *dictation() const;
    void setDictation(Dictation *dictation);
    bool dictationBusy() const { return m_dictationBusy; }
    void setDictationBusy(bool value);
    // The dictation's failure (with whether it may be tried again) and its note, for the status line.
    const std::optional<QString> &failure() const { return m_dictationFailure; }
    bool canRetry() const { return m_dictationCanRetry; }
    const std::optional<QString> &note() const { return m_dictationNote; }
    void setDictationFailure(const std::optional<QString> &message, bool canRetry);
    void setDictationNote(const std::optional<QString> &note);

    // Reads a key's secret by its fingerprint: none when absent; throws the vault's failure.
    using SecretReader = std::function<std::optional<QString>(const QString &fingerprint)>;
    // The user's API keys, for the dictation's speech-to-text key; the reader defaults to the key vault.
    void setApiKeys(ApiKeyLibrary *keys, SecretReader reader = {});
    // The folder path cut at every "/" and "\", empty pieces dropped.
    static QStringList splitPath(const QString &path);
    // Words the dictation should expect: the product and daemon names, the agent, the server, the
    // pieces of the chat's folder and its title.
    QStringList dictationWords() const;
    // The secret of the user's OpenAI key: the default key for OPENAI_API_KEY, else the first one
    // for it; none when there is no key or its secret cannot be read.
    std::optional<QString> dictationKey() const;
    static std::optional<QString> dictationKey(const QList<ApiKey> &keys, const QMap<QString, QString> &defaults,
                                               const SecretReader &reader);

    Q_INVOKABLE void startDictation();
    // Stops recording and transcribes into the composer (or tries a failed transcription again).
    Q_INVOKABLE void finishDictation();
    Q_INVOKABLE void cancelDictation();
    // A recording still running is dropped.
    void dropRecording();
    // A recording still running is transcribed rather than lost.
    void finishRecording();

Q_SIGNALS:
    void dictationChanged();
    void dictationBusyChanged();

private:
    void followDictation();

    ComposerBar &m_bar;
    bool m_dictationBusy = false;
    std::optional<QString> m_dictationFailure;
    bool m_dictationCanRetry = false;
    std::optional<QString> m_dictationNote;
    QPointer<Dictation> m_dictation;
    QPointer<ApiKeyLibrary> m_apiKeys;
    SecretReader m_readSecret;
};
