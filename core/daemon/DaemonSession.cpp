/*
 * Runs JSON-RPC over a byte channel, one message per line, matching replies to requests by id and
 * passing notifications to a listener. Link does the work and is shared by the session object and
 * the channel, which calls it as its receiver. A caller's thread registers a promise under the
 * lock and writes a line; the transport's thread cuts incoming bytes into lines, finds the promise
 * by id and settles it. Notifications are passed on only after the hello request has been answered
 * with a result.
 */
#include "core/daemon/DaemonSession.h"

#include "core/daemon/TerminalOutputLine.h"

#include "core/Async.h"
#include "core/Errors.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
// Lines that could not be read are logged up to this many times per session.
constexpr int maxMalformedLogs = 10;
// Protocol revision the client speaks, sent with its hello.
constexpr int clientProtocolVersion = 1;

QString daemonSessionText(const char *text)
{
    return QCoreApplication::translate("DaemonSession", text);
}

// QJsonDocument can hold only an object or an array at its top level, so every other kind of value
// needs a path of its own here.
QByteArray compact(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isUndefined())
        return QByteArrayLiteral("null");
    // A scalar: written as the one element of an array, brackets taken off.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the string hello the array text is ["hello"], 9 characters; taking 7 from index 1 leaves
    // "hello" with its quotes and escapes intact.
    return text.mid(1, text.size() - 2);
}

QString compactText(const QJsonValue &value)
{
    return QString::fromUtf8(compact(value));
}

// A request id of ours: a whole number >= 0. Anything else reads as -1.
qint64 requestId(const QJsonValue &id)
{
    // A number with a fraction also gives the fallback. -1 can stand for "no request" because ids
    // start at helloId and only go up, so it is never a key in `pending`.
    return id.isDouble() ? id.toInteger(-1) : -1;
}

// The params of a request as one line of JSON. Empty text means no params.
std::optional<QByteArray> paramsLine(const QString &params)
{
    if (params.trimmed().isEmpty())
        return std::nullopt;
    QByteArray bytes = params.toUtf8();
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        throw CoreError::failed(daemonSessionText("The request couldn't be sent to the daemon: its parameters aren't JSON."));
    // Compact JSON holds no line break; other JSON is rewritten so the message stays one line.
    if (bytes.contains('\n') || bytes.contains('\r'))
        return doc.toJson(QJsonDocument::Compact);
    // Sent as the caller wrote it; the parse above served only as a check.
    return bytes;
}

CoreError unreadableReply()
{
    return CoreError::failed(daemonSessionText("The daemon's reply couldn't be read."));
}

// The daemon's error reply {code, message, data} as the error the caller receives.
CoreError errorFromReply(const QJsonValue &value)
{
    if (!value.isObject())
        return unreadableReply();
    const QJsonObject error = value.toObject();
    const QJsonValue codeValue = error.value(QLatin1String("code"));
    // The smallest qint64 marks a code that is missing, not a number or not whole. It lies outside
    // the range of int, so the test below turns all of these into an unreadable reply, together
    // with codes too large for int.
    const qint64 code = codeValue.isDouble() ? codeValue.toInteger(std::numeric_limits<qint64>::min())
                                             : std::numeric_limits<qint64>::min();
    if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
        return unreadableReply();
    QString message = error.value(QLatin1String("message")).toString();
    if (message.isEmpty())
        message = daemonSessionText("The daemon reported an error (%1).").arg(code);
    const QJsonValue data = error.value(QLatin1String("data"));
    QString detail;
    // A string is passed on without JSON quotes; other data is kept as JSON text.
    if (data.isString())
        detail = data.toString();
    else if (!data.isUndefined() && !data.isNull())
        detail = compactText(data);
    return CoreError::daemonError(int(code), message, detail);
}
} // namespace

// The fallback for listeners that don't override this: the decoded bytes are written back into the
// JSON form of the params, so such a listener gets terminal output through notification() like any
// other method.
void DaemonListener::terminalOutput(QString terminalId, qint64 offset, QByteArray bytes)
{
    notification(QStringLiteral("terminal.output"), QString::fromUtf8(TerminalOutputLine::write(terminalId, offset, bytes)));
}

// The session's state, shared with the channel (as its receiver) and with every open call.
struct DaemonSession::Link final : DaemonChannel::Receiver, std::enable_shared_from_this<Link> {
    Link(std::shared_ptr<DaemonChannel> channel, std::shared_ptr<DaemonListener> listener)
        : channel(std::move(channel)), listener(std::move(listener))
    {}

    // Registers a call and writes its request. Throws CoreError::notConnected once ended.
    Promise<QString> send(const QString &method, const QString &params)
    {
        // Done before anything is registered: if the params aren't JSON this throws and leaves no
        // promise behind in `pending`.
        const std::optional<QByteArray> paramsBytes = paramsLine(params);
        Promise<QString> reply;
        qint64 id;
        {
            // The check and the insertion share one lock with end() and closed(), which set
            // `ended` and empty `pending` together. A promise is therefore either refused here or
            // found and failed there; none is left waiting.
            std::lock_guard guard(lock);
            if (ended)
                throw CoreError::notConnected();
            id = nextId++;
            pending.emplace(id, reply);
        }
        QByteArray line;
        line.reserve(64 + method.size() + (paramsBytes ? paramsBytes->size() : 0));
        line += R"({"jsonrpc":"2.0","id":)";
        line += QByteArray::number(id);
        line += R"(,"method":)";
        line += compact(QJsonValue(method));
        if (paramsBytes) {
            line += R"(,"params":)";
            line += *paramsBytes;
        }
        line += "}\n";
        // Written only after the promise is registered, since the reply may arrive on the
        // transport's thread at once. The lock is already released, so two callers' lines may go
        // out in another order than their ids; replies are matched by id, so this doesn't matter.
        channel->write(std::move(line));
        return reply;
    }

    // Ends the session from our side: later calls fail at once, outstanding ones now, and the
    // channel is closed; the listener hears `reason` when the channel reports its end.
    void end(const QString &reason)
    {
        // Keeps the link alive to the end of this method, even if failing the calls or closing the
        // channel drops the other references to it.
        auto self = shared_from_this();
        std::unordered_map<qint64, Promise<QString>> failing;
        {
            std::lock_guard guard(lock);
            closing = true;
            // The first reason wins. After an oversized line, for example, the listener hears that
            // reason and not the one the channel gives later in closed().
            if (!ended) {
                ended = true;
                endReason = reason;
            }
            // Taken out under the lock but failed outside it: the mutex isn't recursive, and code
            // that runs because of a failed promise may want to call send() or isOpen().
            failing.swap(pending);
        }
        for (auto &[id, reply] : failing)
            reply.failWith(CoreError::notConnected());
        channel->close();
    }

    // Chunks may split a line anywhere, so an unfinished tail waits in `buffer` for the next one.
    // With "ab" left over, `scanned` is 2; when "c\nd" arrives the search starts at index 2, finds
    // the newline at 3, handles "abc" and keeps "d" with `scanned` at 1. Starting at `scanned`
    // avoids searching a long partial line again for each chunk.
    void received(QByteArray bytes) override
    {
        if (closing)
            return;
        buffer.append(bytes);
        // The promises behind these have already left `pending`, so end() can no longer fail them.
        // They are run even if the session starts closing during this chunk; otherwise their
        // callers would never resume.
        std::vector<std::function<void()>> settles;
        qsizetype start = 0;
        for (;;) {
            const qsizetype newline = buffer.indexOf('\n', scanned);
            if (newline < 0)
                break;
            if (newline - start > maxLineBytes) {
                tooLong();
                break;
            }
            // The line is a view into `buffer`, not a copy. The buffer must stay unchanged until
            // the loop is done, which is why handled lines are removed afterwards in one go.
            handleLine(QByteArray::fromRawData(buffer.constData() + start, newline - start), settles);
            start = newline + 1;
            scanned = start;
            // A listener may have called close() while handling the line; the rest of the chunk is
            // then dropped.
            if (closing)
                break;
        }
        if (closing) {
            buffer.clear();
            scanned = 0;
        } else {
            buffer.remove(0, start);
            scanned = buffer.size();
            // Catches an oversized line before its newline has come, so a daemon that never sends
            // one can't make the buffer grow without bound.
            if (buffer.size() > maxLineBytes)
                tooLong();
        }
        // Callers resume only after this chunk is done with, so nothing they do can reach into it.
        for (auto &settle : settles)
            settle();
    }

    // Covers both an end the channel reports by itself and the one that follows end(); in the
    // second case `endReason` is already set and `pending` is normally empty. Outstanding calls
    // fail before the listener is told.
    void closed(QString reason) override
    {
        std::unordered_map<qint64, Promise<QString>> failing;
        QString told;
        {
            std::lock_guard guard(lock);
            closing = true;
            if (!ended) {
                ended = true;
                endReason = reason;
            }
            told = endReason;
            failing.swap(pending);
        }
        buffer.clear();
        for (auto &[id, reply] : failing)
            reply.failWith(CoreError::notConnected());
        // Taking the listener out releases it and makes a second disconnected() impossible.
        // Without a greeting the opening failed, and open() reports that by its exception alone.
        if (auto heard = std::exchange(listener, nullptr); heard && greeted)
            heard->disconnected(told);
    }

    void tooLong()
    {
        qCWarning(lcDaemon) << "daemon sent a line longer than" << maxLineBytes << "bytes; ending the session";
        end(daemonSessionText("The daemon sent a message that is too large."));
    }

    // Counts every skipped message but logs only the first ones: the tenth is logged together with
    // the closing notice, the eleventh leaves no trace.
    void malformed(const char *what, qsizetype size, const QString &detail = {})
    {
        if (++malformedCount <= maxMalformedLogs)
            qCWarning(lcDaemon).noquote() << "skipped a daemon message (" << size << "bytes):" << what << detail;
        if (malformedCount == maxMalformedLogs)
            qCWarning(lcDaemon) << "further unreadable daemon messages of this session are not logged";
    }

    // A terminal's output, the bulk of what a session carries, comes in the one form the daemon
    // writes notifications in; its bytes are taken from the line as it is, without a JSON parser
    // or text on the way. Anything else in that method is read like every message.
    bool passTerminalOutput(const QByteArray &raw)
    {
        static constexpr char prefix[] = R"({"jsonrpc":"2.0","method":"terminal.output","params":{)";
        constexpr qsizetype prefixBytes = sizeof prefix - 1;
        QByteArrayView line(raw);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() < prefixBytes + 2 || !line.startsWith(QByteArrayView(prefix, prefixBytes)) || !line.endsWith("}}"))
            return false;
        // The prefix ends with the opening brace of the params, so the slice starts one byte
        // before the prefix's end and stops before the message's own closing brace. For a line
        // ending in params":{"a":1}} it is {"a":1}.
        auto output = TerminalOutputLine::read(line.sliced(prefixBytes - 1, line.size() - prefixBytes));
        if (!output)
            return false;
        // Returns true although nothing was delivered: the message has been dealt with, and false
        // would send it through the JSON path and log it twice.
        if (!greeted) {
            malformed("a notification before the greeting", line.size(), QStringLiteral("terminal.output"));
            return true;
        }
        if (listener)
            listener->terminalOutput(std::move(output->terminalId), output->offset, std::move(output->bytes));
        return true;
    }

    void handleLine(const QByteArray &raw, std::vector<std::function<void()>> &settles)
    {
        if (passTerminalOutput(raw))
            return;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            return;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            malformed("not a JSON object", line.size(), parseError.errorString());
            return;
        }
        const QJsonObject message = doc.object();
        const QJsonValue method = message.value(QLatin1String("method"));
        const QJsonValue id = message.value(QLatin1String("id"));
        // A string "method" marks a message the daemon started: a request when it carries an id,
        // otherwise a notification. A null id counts as none.
        if (method.isString()) {
            if (!id.isUndefined() && !id.isNull()) {
                // The client offers no methods; answer as JSON-RPC asks.
                QByteArray answer = R"({"jsonrpc":"2.0","id":)" + compact(id)
                    + R"(,"error":{"code":-32601,"message":"Method not found"}})" + "\n";
                channel->write(std::move(answer));
                return;
            }
            notify(method.toString(), message.value(QLatin1String("params")), line.size());
            return;
        }
        if (id.isUndefined()) {
            malformed("neither a reply nor a notification", line.size());
            return;
        }
        const qint64 key = requestId(id);
        std::optional<Promise<QString>> reply;
        {
            // Finding and erasing are one step under the lock, so a promise is settled once: a
            // duplicate reply finds nothing, and end() can't fail a call whose reply was taken
            // here.
            std::lock_guard guard(lock);
            if (auto found = pending.find(key); found != pending.end()) {
                reply = found->second;
                pending.erase(found);
            }
        }
        if (!reply) {
            // JSON-RPC uses a null id for an error about a request whose id couldn't be read. It
            // can't be tied to a call, so it is only logged.
            if (id.isNull() && message.contains(QLatin1String("error")))
                malformed("an error about no request", line.size(),
                          errorFromReply(message.value(QLatin1String("error"))).message());
            else
                malformed("a reply to no outstanding request", line.size());
            return;
        }
        if (message.contains(QLatin1String("error"))) {
            settles.push_back(
                [reply = *reply, error = errorFromReply(message.value(QLatin1String("error")))] { reply.failWith(error); });
        } else if (message.contains(QLatin1String("result"))) {
            // Set at once and not with the queued settling, so a notification that follows the
            // greeting in the same chunk is delivered. The listener can therefore hear messages
            // before open() has returned.
            if (key == helloId)
                greeted = true;
            settles.push_back(
                [reply = *reply, result = compactText(message.value(QLatin1String("result")))] { reply.fulfil(result); });
        } else {
            settles.push_back([reply = *reply] { reply.failWith(unreadableReply()); });
        }
    }

    void notify(const QString &method, const QJsonValue &params, qsizetype size)
    {
        if (!greeted) {
            malformed("a notification before the greeting", size, method);
            return;
        }
        if (!listener)
            return;
        if (method == QLatin1String("event")) {
            if (!params.isObject()) {
                malformed("an event that is not an object", size);
                return;
            }
            listener->event(compactText(params));
            return;
        }
        // Missing params are legal in JSON-RPC; the listener gets an empty object, so it can parse
        // the text in every case.
        if (params.isUndefined() || params.isNull()) {
            listener->notification(method, QStringLiteral("{}"));
            return;
        }
        if (!params.isObject() && !params.isArray()) {
            malformed("a notification whose params are neither an object nor an array", size, method);
            return;
        }
        listener->notification(method, compactText(params));
    }

    const std::shared_ptr<DaemonChannel> channel;

    // Guarded by `lock` (any thread).
    std::mutex lock;
    bool ended = false;
    QString endReason;
    qint64 nextId = helloId;
    std::unordered_map<qint64, Promise<QString>> pending;

    // Set once the session stops reading (any thread).
    std::atomic<bool> closing = false;

    // The transport's thread only.
    std::shared_ptr<DaemonListener> listener;
    QByteArray buffer;
    // Bytes of `buffer` before this index are known to hold no newline still to be handled.
    qsizetype scanned = 0;
    bool greeted = false;
    int malformedCount = 0;

    // The client's hello is the first request.
    static constexpr qint64 helloId = 1;
};

QCoro::Task<std::shared_ptr<DaemonSession>> DaemonSession::open(std::shared_ptr<DaemonChannel> channel, QString client,
                                                                QStringList features, std::shared_ptr<DaemonListener> listener)
{
    auto link = std::make_shared<Link>(channel, std::move(listener));
    // The receiver must be in place before hello goes out, as it is what takes the reply.
    channel->start(link);
    const QJsonObject params{
        {QStringLiteral("client"), client},
        {QStringLiteral("features"), QJsonArray::fromStringList(features)},
        {QStringLiteral("protocol_version"), clientProtocolVersion},
    };
    Promise<QString> greeting = link->send(QStringLiteral("hello"), compactText(params));
    QString hello;
    try {
        hello = co_await std::move(greeting);
    } catch (...) {
        // No DaemonSession exists yet whose destructor could close the channel, so a refused
        // greeting has to close it here.
        link->end(daemonSessionText("The daemon session couldn't be opened."));
        throw;
    }
    co_return std::shared_ptr<DaemonSession>(new DaemonSession(std::move(link), std::move(hello)));
}

DaemonSession::DaemonSession(std::shared_ptr<Link> link, QString hello) : m_link(std::move(link)), m_hello(std::move(hello)) {}

// The link outlives this object while the channel holds it, so the listener can still hear
// disconnected() afterwards.
DaemonSession::~DaemonSession()
{
    close();
}

QCoro::Task<QString> DaemonSession::call(QString method, QString params)
{
    // The last use of the session object in this coroutine. It may be destroyed while the call
    // waits; its close() then fails the reply.
    Promise<QString> reply = m_link->send(method, params);
    co_return co_await std::move(reply);
}

bool DaemonSession::isOpen() const
{
    std::lock_guard guard(m_link->lock);
    return !m_link->ended;
}

void DaemonSession::close() noexcept
{
    // An exception leaving a noexcept method would end the program, so it is logged instead.
    try {
        m_link->end(daemonSessionText("The daemon session was closed."));
    } catch (...) {
        qCWarning(lcDaemon) << "closing a daemon session failed";
    }
}
