/*
 * Uploads a recording in one multipart POST and turns the reply into trimmed text or an exception.
 * transcribe() reads the file into memory, has formBody() build the body with the hints that
 * keywordHints() lets through, and then waits while a Watchdog and the caller's TaskHandle can
 * each abort the reply. Since both end the same wait, it checks for cancellation first, then for
 * an HTTP status, then the status itself. The watchdog and the network manager belong to a single
 * request, so calls share nothing.
 */
#include "chat/composer/OpenAITranscription.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace OpenAITranscription {

namespace {

QString openAITranscriptionText(const char *text)
{
    return QCoreApplication::translate("OpenAITranscription", text);
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:   // line feed
    case 0x0B:   // vertical tab
    case 0x0C:   // form feed
    case 0x0D:   // carriage return
    case 0x85:   // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// Counts graphemes rather than UTF-16 units, so a letter with a combining accent counts once.
// toNextBoundary() returns -1 at the end, which also gives 0 for an empty text.
int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString trimmedHorizontally(const QString &text)
{
    const auto horizontal = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && horizontal(text.at(start)))
        ++start;
    while (end > start && horizontal(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

void appendField(QByteArray &body, const QByteArray &boundary, const QByteArray &name, const QByteArray &value)
{
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value;
    body += "\r\n";
}

// Aborts a request that made no progress for the time-out, on the app clock.
struct Watchdog {
    QPointer<QNetworkReply> reply;
    ClockTimer timer;
    bool fired = false;

    // Restarts the countdown, cancelling the previous timer so that at most one is pending. The
    // callback holds a weak pointer because the timer is a member of the watchdog, which a strong
    // one would keep alive through its own timer.
    void arm(const std::shared_ptr<Watchdog> &self)
    {
        timer.cancel();
        Clock &clock = Clock::current();
        std::weak_ptr<Watchdog> weak = self;
        timer = ClockTimer(clock, clock.schedule(seconds(timeoutSeconds), [weak] {
            if (auto dog = weak.lock()) {
                // abort() can finish the reply at once and resume transcribe(), which reads this
                // flag, so it is set first.
                dog->fired = true;
                if (dog->reply)
                    dog->reply->abort();
            }
        }));
    }
};

// Deletion waits for the event loop because transcribe() may be resumed from inside a signal of
// the reply, which is the manager's child.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

// what() returns a pointer into m_utf8, so the sentence is built once here and kept. m_utf8 is
// declared after the other fields, so they are already set when errorDescription() reads them.
Failure::Failure(int status, QString message, bool timedOut)
    : status(status), message(std::move(message)), timedOut(timedOut), m_utf8(errorDescription().toUtf8())
{}

QString Failure::errorDescription() const
{
    QString sentence = openAITranscriptionText("Couldn't turn your recording into text: ") + failureText(status, timedOut)
        + QLatin1Char('.');
    // A refused key gets the pointer to API Keys in place of the service's message. Status 500
    // with the message "Try later." ends in "OpenAI had a problem. Try later."
    if (status == 401)
        sentence += openAITranscriptionText(" Check it in API Keys.");
    else if (status != 0 && !message.isEmpty())
        sentence += QLatin1Char(' ') + message;
    return sentence;
}

QUrl apiBase()
{
    const QByteArray configured = qgetenv("VANTLE_OPENAI_API_BASE");
    if (!configured.isEmpty()) {
        QUrl url(QString::fromUtf8(configured));
        if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) {
            // resolved() replaces whatever follows the last slash: a base path of /proxy would
            // give /v1/audio/transcriptions, while /proxy/ gives /proxy/v1/audio/transcriptions.
            if (!url.path().endsWith(QLatin1Char('/')))
                url.setPath(url.path() + QLatin1Char('/'));
            return url;
        }
        qCWarning(lcChat, "VANTLE_OPENAI_API_BASE is not an HTTPS address; the service's own address is used");
    }
    return QUrl(QString::fromLatin1(defaultApiBase));
}

QUrl endpoint()
{
    return apiBase().resolved(QUrl(QString::fromLatin1(endpointPath)));
}

// The phrases have no full stop because errorDescription() adds it. The time-out flag counts for
// status 0 alone; 503 becomes "OpenAI had a problem", and 404 reaches the last line, which shows
// the number.
QString failureText(int status, bool timedOut)
{
    if (status == 0)
        return timedOut ? openAITranscriptionText("OpenAI's transcription took too long")
                        : openAITranscriptionText("OpenAI couldn't be reached");
    switch (status) {
    case 400:
    case 413:
    case 415:
        return openAITranscriptionText("OpenAI couldn't use the recording");
    case 401:
        return openAITranscriptionText("your OpenAI key was refused");
    case 403:
        return openAITranscriptionText("your OpenAI key isn't allowed to transcribe audio");
    case 429:
        return openAITranscriptionText("your OpenAI key is over its rate limit or out of credit");
    default:
        break;
    }
    if (status >= 500 && status <= 599)
        return openAITranscriptionText("OpenAI had a problem");
    return openAITranscriptionText("OpenAI answered with an error (") + QString::number(status) + QLatin1Char(')');
}

// Each hint is cleaned before it is measured and compared, so the limits apply to what is sent.
// "<Foo>", a line feed and "bar" become "Foo bar", 7 characters; a later "foo BAR" is dropped as a
// repeat, and the first spelling stays.
QStringList keywordHints(const QStringList &hints)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &hint : hints) {
        // Counts the hints kept, so rejected ones use up none of the 20 places.
        if (kept.size() >= maxHints)
            break;
        QStringList lines;
        QString line;
        for (const QChar c : hint) {
            if (isLineBreak(c)) {
                // Skipping empty lines makes a CR LF pair or a blank line join as one space, not
                // several.
                if (!line.isEmpty())
                    lines.append(line);
                line.clear();
            } else {
                line.append(c);
            }
        }
        if (!line.isEmpty())
            lines.append(line);
        QString text = lines.join(QLatin1Char(' '));
        text.remove(QLatin1Char('<'));
        text.remove(QLatin1Char('>'));
        text = trimmedHorizontally(text);
        const int length = characterCount(text);
        const QString folded = text.toLower();
        if (length < 3 || length > 60 || seen.contains(folded))
            continue;
        seen.insert(folded);
        kept.append(text);
    }
    return kept;
}

QByteArray formBody(const QByteArray &boundary, const QByteArray &audio, const QStringList &keywords)
{
    QByteArray body;
    appendField(body, boundary, "model", model);
    appendField(body, boundary, "response_format", "json");
    appendField(body, boundary, "prompt", prompt);
    for (const QString &hint : keywordHints(keywords))
        appendField(body, boundary, "keywords[]", hint.toUtf8());
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"dictation.m4a\"\r\n";
    body += "Content-Type: audio/mp4\r\n\r\n";
    body += audio;
    // The leading CR LF belongs to the delimiter, not to the audio, and the two closing hyphens
    // mark the end of the whole body.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<QString> transcribe(QString file, QString apiKey, QStringList keywords, TaskHandle handle)
{
    handle.throwIfCancelled();
    QFile recording(file);
    if (!recording.open(QIODevice::ReadOnly))
        throw UserError(openAITranscriptionText("The recording couldn't be read."));
    const QByteArray audio = recording.readAll();
    // readAll() returns what it got even when reading breaks off, so without this check a
    // truncated recording would be sent.
    if (recording.error() != QFileDevice::NoError)
        throw UserError(openAITranscriptionText("The recording couldn't be read."));
    recording.close();

    // A fresh UUID makes it practically impossible for the boundary to occur in the audio. The
    // header and the body must carry the same value.
    const QByteArray boundary = "vantle-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    QNetworkRequest request(endpoint());
    request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    // The key goes to this address only: a redirect is an answer like any other, not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // A manager of its own: nothing is kept between requests. The reply is its child.
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> network(new QNetworkAccessManager);
    QNetworkReply *reply = network->post(request, formBody(boundary, audio, keywords));
    auto watchdog = std::make_shared<Watchdog>();
    watchdog->reply = reply;
    // Armed before the wait, so the time spent connecting counts too, when no progress signal has
    // come yet.
    watchdog->arm(watchdog);
    // Progress starts the 45 seconds anew, so a slow upload may take longer in total. Once the
    // watchdog has fired, the reply is being aborted and the timer stays off.
    const auto rearm = [weak = std::weak_ptr<Watchdog>(watchdog)] {
        if (auto dog = weak.lock(); dog && !dog->fired)
            dog->arm(dog);
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, rearm);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, rearm);
    const quint64 hook = handle.onCancel([guard = QPointer<QNetworkReply>(reply)] {
        if (guard)
            guard->abort();
    });

    co_await reply;
    // The hook and the timer are taken down before the next line can throw, so neither outlasts
    // the wait.
    handle.removeOnCancel(hook);
    watchdog->timer.cancel();
    // Comes before the reply is examined, because a cancelled request would otherwise be reported
    // as one that failed.
    handle.throwIfCancelled();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // The watchdog's abort() shows up in the reply as a cancelled operation, not as
        // TimeoutError, so its flag is needed as well.
        const bool timedOut = watchdog->fired || reply->error() == QNetworkReply::TimeoutError;
        qCInfo(lcChat, "transcription request got no answer (%s)", timedOut ? "timed out" : "no connection");
        throw Failure(0, QString(), timedOut);
    }
    const QByteArray answer = reply->readAll();
    const int code = status.toInt();
    // Other statuses, redirects included, end in the Failure below.
    if (code == 200) {
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        // An answer that is not a JSON object gives an empty object here and thus an undefined
        // value, so the lookup may precede the check.
        const QJsonValue text = document.object().value(QLatin1String("text"));
        if (!document.isObject() || !text.isString())
            throw DecodeError(openAITranscriptionText("The service's answer held no text."));
        co_return text.toString().trimmed();
    }
    // A missing level yields an empty object or an undefined value, so an HTML error page simply
    // leaves the message empty.
    const QJsonValue message =
        QJsonDocument::fromJson(answer).object().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    qCInfo(lcChat, "transcription request answered with status %d", code);
    throw Failure(code, message.isString() ? message.toString() : QString(), false);
}

} // namespace OpenAITranscription
