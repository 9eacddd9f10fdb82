#pragma once

// Sends one dictated recording to OpenAI's speech-to-text service with the user's own key and
// returns the text, or throws a Failure worded for the user. Keeps no state between calls.
//
// The key goes only over HTTPS to the service address compiled into the app (tests point
// VANTLE_OPENAI_API_BASE at a local double; an address that is not HTTPS is refused). Redirects
// are not followed, and the Authorization header is never logged.

#include "core/TaskHandle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>

namespace OpenAITranscription {

// The service's public address; the endpoint's path follows it.
inline constexpr const char *defaultApiBase = "https://api.openai.com/";
inline constexpr const char *endpointPath = "v1/audio/transcriptions";
inline constexpr const char *model = "gpt-transcribe";
inline constexpr const char *prompt =
    "A message dictated to an AI coding agent that works on a server. Expect commands, file and folder names, and "
    "programming terms.";
// A request that makes no progress for this long is given up.
inline constexpr double timeoutSeconds = 45;
inline constexpr int maxHints = 20;

// A request that failed. `status` is the HTTP status, 0 when no HTTP answer came; `message` the
// service's own error message (empty when it gave none); `timedOut` whether it ran out of time.
struct Failure : std::exception {
    Failure(int status, QString message, bool timedOut);

    int status = 0;
    QString message;
    bool timedOut = false;

    // The sentence shown to the user.
    QString errorDescription() const;
    const char *what() const noexcept override { return m_utf8.constData(); }
    bool operator==(const Failure &other) const
    {
        return status == other.status && message == other.message && timedOut == other.timedOut;
    }

private:
    QByteArray m_utf8;
};

// The service's base address: VANTLE_OPENAI_API_BASE when it is an HTTPS address, else the
// default.
QUrl apiBase();
// The base address followed by the endpoint's path.
QUrl endpoint();

// Sends the recording at `file` with the key and the vocabulary hints; returns the recognised
// text trimmed. Throws Failure for an answer other than 200 and for a request that got no
// answer; DecodeError for a 200 answer without text; UserError when the file cannot be read;
// TaskCancelled once `handle` is cancelled (the request is aborted).
QCoro::Task<QString> transcribe(QString file, QString apiKey, QStringList keywords, TaskHandle handle = {});

// The short cause phrase for a status and time-out flag, used in failure sentences and notes.
QString failureText(int status, bool timedOut);

// The multipart/form-data body: model, response format, prompt, one "keywords[]" field per hint,
// then the recording.
QByteArray formBody(const QByteArray &boundary, const QByteArray &audio, const QStringList &keywords);

// The hints worth sending: one line each, without angle brackets, trimmed, 3 to 60 characters,
// no repeats ignoring case, at most 20.
QStringList keywordHints(const QStringList &hints);

} // namespace OpenAITranscription
