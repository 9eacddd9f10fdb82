/*
 * Accepts clients on a local socket, cuts their bytes into lines of JSON-RPC 2.0 and routes each
 * request to a handler in the method table. Bytes enter through Connection::readLines, whole lines
 * go to TestDaemon::dispatch, and the handler answers through a Call that writes back to the same
 * connection. Methods other than hello are refused until the client has been greeted, and an
 * installed fault gets the request before its handler does. A Call may be copied and kept for
 * later, as delays and holds do; its copies share one answered flag, so a request gets at most one
 * answer through them.
 */
#include "TestDaemon.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// Lines longer than this from a client end its link.
constexpr qsizetype maxLineBytes = qsizetype(64) * 1024 * 1024;

// Compact JSON escapes line breaks inside strings, so the one added here is the only one and marks
// the end of the message.
QByteArray line(const QJsonObject &message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}
} // namespace

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// --- Connection ---------------------------------------------------------------------------------

Connection::Connection(TestDaemon *daemon, QLocalSocket *socket, quint64 number)
    : QObject(daemon), m_daemon(daemon), m_socket(socket), m_number(number)
{
    // The socket now dies with the connection instead of with the server that created it.
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &Connection::readLines);
    // The signal can arrive while readLines is still running, for example when a handler calls
    // drop(), so the object is deleted later, from the event loop. Until then forget() has already
    // taken it off the list that notifications go to.
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        m_daemon->forget(this);
        deleteLater();
    });
}

void Connection::setGreeted(QString client, QStringList features)
{
    m_greeted = true;
    m_client = std::move(client);
    m_features = std::move(features);
}

void Connection::send(const QJsonObject &message)
{
    sendRaw(line(message));
}

// Writes the bytes as they are, so the caller supplies the line end. On a link that is no longer
// connected they are silently discarded.
void Connection::sendRaw(const QByteArray &bytes)
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return;
    // Large texts go in pieces: the socket's buffer sends one piece at a time.
    constexpr qsizetype piece = 1 << 20;
    // 2.5 MiB goes out as pieces of 1, 1 and 0.5 MiB; empty input writes nothing.
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        m_socket->write(bytes.constData() + at, std::min(piece, bytes.size() - at));
}

void Connection::notify(const QString &method, const QJsonValue &params)
{
    QJsonObject message{{"jsonrpc", "2.0"}, {"method", method}};
    // Undefined means "no params member", while a JSON null is sent as null.
    if (!params.isUndefined())
        message.insert("params", params);
    send(message);
}

// abort() closes at once and discards what is still waiting to be written, so messages sent just
// before may not arrive.
void Connection::drop()
{
    m_socket->abort();
}

// One read may bring several lines or part of one. Complete lines are handled in order and the
// rest waits in m_buffer: "A\nB\nC" moves `start` from 0 to 2 to 4 and leaves "C".
void Connection::readLines()
{
    m_buffer += m_socket->readAll();
    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n', start);
        if (newline < 0)
            break;
        const QByteArray text = m_buffer.mid(start, newline - start).trimmed();
        // Moved on before any `continue`, or a blank or broken line would be found again forever.
        start = newline + 1;
        if (text.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        // The id of such a line is unknown, so the error carries a null id. The link stays open
        // and the next line is handled as usual. A top-level array is refused here too.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            send({{"jsonrpc", "2.0"},
                  {"id", QJsonValue::Null},
                  {"error", QJsonObject{{"code", RpcError::parseError}, {"message", "Parse error"}}}});
            continue;
        }
        m_daemon->dispatch(this, doc.object());
        // The handler may have ended the link; requests still in the buffer are then not run.
        if (m_socket->state() != QLocalSocket::ConnectedState)
            return;
    }
    m_buffer.remove(0, start);
    // Complete lines are already removed, so the limit measures just the unfinished one.
    if (m_buffer.size() > maxLineBytes)
        drop();
}

// --- Call ---------------------------------------------------------------------------------------

Call::Call(QPointer<Connection> connection, QJsonValue id, QString method, QJsonObject params)
    : m_connection(std::move(connection)),
      m_id(std::move(id)),
      m_method(std::move(method)),
      m_params(std::move(params)),
      m_answered(std::make_shared<bool>(false))
{}

// Claims the right to answer. The flag is shared by all copies of the call, so after the first
// claim later answers are dropped silently. A null id counts as no id.
bool Call::take() const
{
    if (*m_answered || !m_connection)
        return false;
    *m_answered = true;
    // A notification (no id) is never answered.
    return !m_id.isUndefined() && !m_id.isNull();
}

void Call::reply(const QJsonValue &result) const
{
    if (take())
        m_connection->send({{"jsonrpc", "2.0"}, {"id", m_id}, {"result", result}});
}

void Call::fail(int code, const QString &message, const QJsonValue &data) const
{
    if (!take())
        return;
    QJsonObject error{{"code", code}, {"message", message}};
    if (!data.isUndefined())
        error.insert("data", data);
    m_connection->send({{"jsonrpc", "2.0"}, {"id", m_id}, {"error", error}});
}

void Call::replyLater(int ms, const QJsonValue &result) const
{
    // With the connection as context, the timer does nothing if the client has gone by then. The
    // copied call keeps the id and the shared flag.
    QTimer::singleShot(ms, m_connection, [call = *this, result] { call.reply(result); });
}

// --- TestDaemon ---------------------------------------------------------------------------------

TestDaemon::TestDaemon(Options options) : m_options(std::move(options))
{
    connect(&m_server, &QLocalServer::newConnection, this, &TestDaemon::onNewConnection);
    registerMethods();
}

bool TestDaemon::listen(QString *error)
{
    QDir().mkpath(QFileInfo(m_options.socketPath).absolutePath());
    // A socket file left by an earlier run would make listen() fail.
    QLocalServer::removeServer(m_options.socketPath);
    // Takes effect when the socket is created, so it must come before listen(); it limits access
    // to the same user.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_options.socketPath)) {
        *error = m_server.errorString();
        return false;
    }
    return true;
}

void TestDaemon::onNewConnection()
{
    // One signal may stand for several waiting clients, so the queue is emptied.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // The log entry and the connection must get the same number, so the counter advances only
        // in the next line.
        received[m_nextConnection] = Received{};
        m_connections.append(new Connection(this, socket, m_nextConnection++));
    }
}

// The log entry is kept and marked closed, so test.received can still report clients that have
// left.
void TestDaemon::forget(Connection *connection)
{
    m_connections.removeAll(connection);
    if (auto log = received.find(connection->number()); log != received.end())
        log->second.open = false;
}

QJsonObject TestDaemon::hello() const
{
    QJsonObject hello{
        {"protocol_version", 1},
        {"daemon", QJsonObject{{"version", "0.6.23"}}},
        {"host",
         QJsonObject{
             {"hostname", QSysInfo::machineHostName()},
             {"os", "linux"},
             {"arch", QSysInfo::currentCpuArchitecture()},
             {"desktop_session", false},
             {"home", QDir::homePath()},
             {"agent_sandbox", QJsonObject{{"enabled", false}, {"reason", "The test daemon runs agents unconfined."}}},
         }},
        {"ai", QJsonObject{{"enabled", true}}},
        {"ssh", QJsonObject{{"hidden", false}}},
        {"features", QJsonArray{"browser_follow"}},
    };
    // Overrides act on top-level members: null removes one, and any other value replaces it whole,
    // without merging nested objects.
    for (auto it = m_options.helloOverrides.begin(); it != m_options.helloOverrides.end(); ++it) {
        if (it.value().isNull())
            hello.remove(it.key());
        else
            hello.insert(it.key(), it.value());
    }
    return hello;
}

QJsonArray TestDaemon::sessionList(bool archived) const
{
    QJsonArray list;
    for (const auto &[id, chat] : chats) {
        if (chat.archived != archived)
            continue;
        QJsonObject info = chat.info;
        info.insert("last_seq", chat.lastSeq);
        list.append(info);
    }
    return list;
}

void TestDaemon::sessionsChanged()
{
    const QJsonObject params{{"sessions", sessionList(false)}};
    for (Connection *c : m_connections)
        if (c->greeted() && c->watchingSessions)
            c->notify("sessions.changed", params);
}

// Numbers the event but sends nothing; that is left to the caller. A chat at lastSeq 4 gives 5. An
// id without a chat has a counter of its own, so test.emit works for chats that were not created.
QJsonObject TestDaemon::nextEvent(const QString &sessionId, const QJsonObject &event)
{
    qint64 seq;
    if (auto found = chats.find(sessionId); found != chats.end()) {
        seq = ++found->second.lastSeq;
        found->second.info.insert("updated_at", isoNow());
    } else {
        seq = ++m_orphanSeq[sessionId];
    }
    return {{"session_id", sessionId}, {"seq", seq}, {"at", isoNow()}, {"event", event}};
}

// Lets the first installed rule for the method act. True means the fault took the request over and
// dispatch must not run the handler.
bool TestDaemon::applyFault(const Call &call)
{
    for (qsizetype i = 0; i < faults.size(); ++i) {
        // A copy, because removeAt below may delete the entry while its action is still to be
        // read.
        FaultRule rule = faults[i];
        if (rule.method != call.method())
            continue;
        // With times 2 the first request leaves 1 and the second reaches 0 and removes the rule;
        // times 0 skips the countdown.
        if (rule.times > 0 && --faults[i].times == 0)
            faults.removeAt(i);
        if (rule.action == "delay") {
            // Delays the method's own answer: run it once the time has passed.
            QTimer::singleShot(rule.ms, this, [this, call] {
                // Calls the handler directly instead of through dispatch, so the request is not
                // logged twice or caught by a fault again.
                if (auto method = m_methods.find(call.method()); method != m_methods.end() && call.connection())
                    (*method)(call);
            });
        } else if (rule.action == "hang") {
            // never answered
        } else if (rule.action == "hold") {
            // answered when the test releases it
            held.append(call);
        } else if (rule.action == "error") {
            call.fail(rule.code, rule.message, rule.data);
        } else if (rule.action == "drop") {
            call.connection()->drop();
        } else if (rule.action == "malformed") {
            // Custom text gets no line end added. The call itself stays unanswered.
            call.connection()->sendRaw(rule.text.isEmpty() ? QByteArrayLiteral("{\"jsonrpc\":\"2.0\",\"id\":\n") : rule.text);
        } else if (rule.action == "exit") {
            // _exit skips the usual flushing of stdio buffers, so it is done by hand.
            std::fflush(nullptr);
            ::_exit(3);
        } else {
            return false;
        }
        return true;
    }
    return false;
}

int TestDaemon::release(const QString &method)
{
    QList<Call> due;
    // takeAt moves the next call into position i, so the index advances only past calls that stay.
    // Holding a, b, a and releasing a leaves b and returns 2.
    for (qsizetype i = 0; i < held.size();) {
        if (held[i].method() == method)
            due.append(held.takeAt(i));
        else
            ++i;
    }
    // Runs the handlers directly, so a "hold" rule still installed does not catch these calls
    // again.
    for (const Call &call : due)
        if (auto found = m_methods.find(method); found != m_methods.end() && call.connection())
            (*found)(call);
    return int(due.size());
}

// The order of the checks matters: requests with a bad envelope or bad params are refused before
// logging, while those sent ahead of the hello are logged and then refused.
void TestDaemon::dispatch(Connection *connection, const QJsonObject &request)
{
    const QJsonValue methodValue = request.value("method");
    const QJsonValue params = request.value("params");
    // Built before the checks, so that a refusal can already carry the request's id.
    Call call(connection, request.value("id"), methodValue.toString(), params.toObject());
    if (!methodValue.isString() || request.value("jsonrpc") != "2.0") {
        call.fail(RpcError::invalidRequest, "Invalid Request");
        return;
    }
    if (!params.isUndefined() && !params.isNull() && !params.isObject()) {
        call.fail(RpcError::invalidParams, "Params must be an object.");
        return;
    }
    const QString method = methodValue.toString();
    // The log that test.received answers with leaves out those queries themselves.
    if (method != QLatin1String("test.received"))
        received[connection->number()].requests.append(QJsonObject{{"method", method}, {"params", call.params()}});
    // Handled before applyFault and outside the method table, so fault rules do not affect it.
    if (method == "hello") {
        if (m_options.refuseHelloCode != 0) {
            call.fail(m_options.refuseHelloCode, "This daemon does not accept the client.");
            return;
        }
        const QJsonValue client = call.params().value("client");
        if (!client.isString()) {
            call.fail(RpcError::invalidParams, "The hello must name the client.");
            return;
        }
        QStringList features;
        for (const QJsonValue &f : call.params().value("features").toArray())
            features.append(f.toString());
        // May run after dispatch has returned, so it holds copies and a guarded pointer. The raw
        // bytes go out ahead of the hello's answer.
        auto greet = [this, call, connection = QPointer<Connection>(connection), client = client.toString(), features] {
            if (!connection)
                return;
            connection->sendRaw(m_options.beforeGreeting);
            connection->setGreeted(client, features);
            received[connection->number()].client = client;
            received[connection->number()].features = features;
            call.reply(hello());
        };
        // During the delay the client is not greeted yet, so its other requests are refused.
        if (m_options.greetingDelayMs > 0)
            QTimer::singleShot(m_options.greetingDelayMs, connection, greet);
        else
            greet();
        return;
    }
    if (!connection->greeted()) {
        call.fail(RpcError::invalidRequest, "The client must say hello first.");
        return;
    }
    if (applyFault(call))
        return;
    auto found = m_methods.find(method);
    if (found == m_methods.end()) {
        call.fail(RpcError::methodNotFound, "Method not found", method);
        return;
    }
    (*found)(call);
}

void TestDaemon::registerMethods()
{
    registerChatMethods(*this);
    registerControlMethods(*this);
    registerApprovalMethods(*this);
    registerChatFlowMethods(*this);
    registerTerminalMethods(*this);
    registerKeyMethods(*this);
    registerSessionActionMethods(*this);
}
