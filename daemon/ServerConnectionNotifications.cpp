// Notifications of the daemon: each method's parameters decoded and handed to the connection's
// lists or to the part of the app that owns the matter.

#include "daemon/ServerConnection.h"

#include "core/Log.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "daemon/ConnectionServices.h"
#include "terminal/TerminalModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

// Turns the daemon's notifications into changes of the connection's lists, its terminal models or
// the app's services. handleNotification picks a branch by method name and decodes the parameters
// there; unreadable parameters change nothing, and unknown names are ignored. Changes to the
// terminal lists end in terminalsChanged, which tells the services which terminals are still
// running. A browser request gets a task of its own, which awaits the services' result and sends
// it back through the daemon.
Q_LOGGING_CATEGORY(lcOpenings, "openings")

namespace {
// Turns a decoding error into an empty value. Thrown on, it would leave handleNotification and end
// the loop that reads the daemon's events.
template <typename T>
std::optional<T> read(const QByteArray &params)
{
    try {
        return daemonJSONDecoder.decode<T>(params);
    } catch (...) {
        return std::nullopt;
    }
}

// A request id as text: a string as it is, a number in its plain decimal form.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double n = value.toDouble();
        // A whole number is written without a fraction or exponent: 7.0 becomes "7". Others get 17
        // significant digits, enough to keep two different doubles apart, so 0.1 becomes
        // "0.10000000000000001".
        if (n == double(qint64(n)))
            return QString::number(qint64(n));
        return QString::number(n, 'g', 17);
    }
    return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
}

// An id that isn't in the list returns before any write, so the exit handler can run this over
// both terminal lists without knowing which one holds the terminal.
void endIn(QList<TerminalInfo> list, const QString &id, std::optional<qint64> code,
           const std::function<void(QList<TerminalInfo>)> &write)
{
    const auto at = std::find_if(list.begin(), list.end(), [&](const TerminalInfo &t) { return t.id == id; });
    if (at == list.end())
        return;
    at->status = QStringLiteral("ended");
    write(list);
    at->exitCode = code;
    write(list);
}
} // namespace

// The body holds either a result or an error, never both; a value takes precedence. The request id
// goes back as the JSON value it came as, so a number stays a number.
QJsonObject BrowserResult::reply(const QJsonValue &requestID, const BrowserResult &result)
{
    QJsonObject body{{QStringLiteral("request_id"), requestID}};
    if (result.value)
        body.insert(QStringLiteral("result"), *result.value);
    else
        body.insert(QStringLiteral("error"),
                    QJsonObject{{QStringLiteral("kind"), result.errorKind}, {QStringLiteral("message"), result.errorMessage}});
    return body;
}

void ServerConnection::handleNotification(const QString &method, const QByteArray &params)
{
    // Null once the app is gone. Branches that need the services check for it; those that only
    // change this connection's lists work without them.
    ConnectionServices *services = app ? app->services() : nullptr;
    QPointer<ServerConnection> self(this);

    if (method == QLatin1String("terminal.output")) {
        // Output for a terminal without a model is dropped.
        if (const auto output = read<TerminalOutput>(params))
            if (const auto model = terminalModels.value(output->terminalId))
                model->receive(*output);
    } else if (method == QLatin1String("terminal.exit")) {
        const auto exit = read<TerminalExit>(params);
        if (!exit)
            return;
        if (const auto model = terminalModels.value(exit->terminalId))
            model->markEnded(exit->code);
        endIn(m_terminals, exit->terminalId, exit->code, [this](auto list) { setTerminals(std::move(list)); });
        endIn(m_signInTerminals, exit->terminalId, exit->code, [this](auto list) { setSignInTerminals(std::move(list)); });
        // Comes after both list updates, because it works out the running terminals from
        // m_terminals.
        terminalsChanged();
    } else if (method == QLatin1String("openings.changed")) {
        const auto changed = read<DaemonNotifications::OpeningsChanged>(params);
        // Parsed a second time because the services take the raw object, while the typed form
        // supplies the session id.
        const QJsonDocument document = QJsonDocument::fromJson(params);
        if (!changed || !document.isObject() || !document.object().value(QStringLiteral("openings")).isArray()) {
            qCCritical(lcOpenings, "openings.changed: couldn't be read");
            return;
        }
        if (services)
            services->refreshOpenings(document.object(), changed->sessionId, serverID);
    } else if (method == QLatin1String("terminals.changed")) {
        if (const auto list = read<TerminalList>(params))
            applyTerminals(list->terminals);
    } else if (method == QLatin1String("sessions.removed")) {
        if (const auto removed = read<DaemonNotifications::SessionsRemoved>(params))
            removeSessions(removed->sessionIds);
    } else if (method == QLatin1String("schedules.changed")) {
        if (const auto list = read<ScheduleList>(params))
            setSchedules(list->schedules);
    } else if (method.startsWith(QLatin1String("browser."))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(params, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject() || !services)
            return;
        const QJsonObject object = document.object();
        // A missing member reads as undefined, which differs from a JSON null, so the checks below
        // turn away only a request without any id.
        const QJsonValue requestID = object.value(QStringLiteral("request_id"));
        const QJsonValue chatID = object.value(QStringLiteral("session_id"));
        if (method == QLatin1String("browser.request")) {
            const QJsonValue op = object.value(QStringLiteral("op"));
            if (requestID.isUndefined() || !chatID.isString() || !op.isString())
                return;
            // Arguments are optional: a missing or non-object value becomes an empty object
            // instead of rejecting the request.
            const QJsonValue args = object.value(QStringLiteral("args"));
            const QJsonObject arguments = args.isObject() ? args.toObject() : QJsonObject();
            // Runs as a task so that the next notification needn't wait for the browser. The
            // values are copied into it because this call returns first.
            startTask("serving a browser request", [self, requestID, chatID, op, arguments](TaskHandle) -> QCoro::Task<void> {
                if (self)
                    co_await self->serveBrowserRequest(requestID, chatID.toString(), op.toString(), arguments);
            });
        } else if (method == QLatin1String("browser.moved")) {
            if (!chatID.isString())
                return;
            // The request id is optional here, unlike for a request or a cancel; only the chat is
            // required.
            services->browserMoved(chatID.toString(),
                                   requestID.isUndefined() ? std::nullopt : std::optional<QString>(idText(requestID)));
        } else if (method == QLatin1String("browser.cancel")) {
            if (requestID.isUndefined())
                return;
            services->browserCancel(idText(requestID));
        }
    } else if (method == QLatin1String("update")) {
        const QJsonDocument document = QJsonDocument::fromJson(params);
        if (document.isObject())
            setDaemonUpdate(document.object());
    } else if (method == QLatin1String("agents.changed")) {
        if (const auto list = read<AgentList>(params))
            setAgents(list->agents);
    } else if (method == QLatin1String("links.outgoing")) {
        const auto outgoing = read<DaemonNotifications::LinksOutgoing>(params);
        if (!outgoing || !services)
            return;
        // The task holds the app, not this connection, so relaying can go on after the connection
        // is destroyed.
        QPointer<ConnectionApp> model = app;
        const QUuid id = serverID;
        const LinkMessage message = outgoing->message;
        startTask("relaying a link message", [model, message, id](TaskHandle) -> QCoro::Task<void> {
            if (auto *s = model ? model->services() : nullptr)
                co_await s->relayHandle(message, id);
        });
    } else if (method == QLatin1String("links.requested")) {
        const auto requested = read<DaemonNotifications::LinksRequested>(params);
        if (!requested || !services)
            return;
        const RelayRequest request{serverID, requested->sessionId, requested->requestId, requested->reason.value_or(QString())};
        auto requests = services->relayRequests();
        // A repeat equal to a waiting request is not added again. A missing reason counts as an
        // empty one in that comparison.
        if (!requests.contains(request)) {
            requests << request;
            services->setRelayRequests(requests);
        }
    }
}

// ---- Terminals ----

void ServerConnection::applyTerminals(const QList<TerminalInfo> &list)
{
    // The daemon's list replaces both lists, except for terminals whose model has an SSH backend.
    // Those are collected first, because m_terminals is overwritten below.
    QList<TerminalInfo> ordinary, signIn;
    for (const auto &info : m_terminals) {
        const auto model = terminalModels.value(info.id);
        if (model && model->backend.isSsh())
            ordinary << info; // a shell on this device's own SSH session
    }
    const QList<TerminalInfo> kept = ordinary;
    ordinary.clear();
    for (const auto &info : list)
        (info.signIn ? signIn : ordinary) << info;
    // The kept ones join before the sort so that they fall into place by time. If the daemon lists
    // terminals updated at 5 and 3 and one kept was updated at 4, the order is 5, 4, 3.
    ordinary << kept;
    std::stable_sort(ordinary.begin(), ordinary.end(),
                     [](const TerminalInfo &a, const TerminalInfo &b) { return b.updatedAt < a.updatedAt; });
    setTerminals(ordinary);
    setSignInTerminals(signIn);

    for (const auto &info : list)
        if (const auto model = terminalModels.value(info.id))
            model->setInfo(info);

    // Read from the lists just stored, so the kept SSH terminals count as listed and their models
    // survive.
    QSet<QString> listed;
    for (const auto *from : {&m_terminals, &m_signInTerminals})
        for (const auto &info : *from)
            listed.insert(info.id);
    for (auto it = terminalModels.begin(); it != terminalModels.end();) {
        // The model of the sign-in terminal being shown stays even when it is no longer listed.
        if (!listed.contains(it.key()) && it.key() != shownSignIn)
            it = terminalModels.erase(it);
        else
            ++it;
    }
    terminalsChanged();
}

// Looks in the ordinary terminals only and leaves the exit code as it was. The services are told
// even if the id isn't found.
void ServerConnection::markTerminalEnded(const QString &terminalID)
{
    auto list = m_terminals;
    const auto at = std::find_if(list.begin(), list.end(), [&](const TerminalInfo &t) { return t.id == terminalID; });
    if (at != list.end()) {
        at->status = QStringLiteral("ended");
        setTerminals(std::move(list));
    }
    terminalsChanged();
}

void ServerConnection::terminalsChanged()
{
    if (!app)
        return;
    // Built from the ordinary terminals alone. With one running and one ended, the set holds just
    // the running one.
    QSet<QString> live;
    for (const auto &info : m_terminals)
        if (!info.isEnded())
            live.insert(info.id);
    if (auto *services = app->services())
        services->dropEndedTerminals(serverID, live);
}

// ---- Browser requests ----

QCoro::Task<void> ServerConnection::serveBrowserRequest(QJsonValue requestID, QString chatID, QString op, QJsonObject args)
{
    QPointer<ServerConnection> self(this);
    QPointer<ConnectionApp> model = app;
    auto *services = model ? model->services() : nullptr;
    if (!services)
        co_return;
    const BrowserResult result = co_await services->handleBrowserRequest(idText(requestID), serverID, chatID, op, args);
    // The services may take long to answer; if the connection is gone by then, there is nowhere to
    // send the result.
    if (!self)
        co_return;
    // An answer that can't be sent is given up here, so the task ends without an error.
    try {
        co_await answerBrowserRequest(BrowserResult::reply(requestID, result));
    } catch (...) {
    }
}

QCoro::Task<void> ServerConnection::answerBrowserRequest(QJsonObject answer)
{
    if (!m_daemon)
        co_return;
    // Keys travel exactly as the browser agent wrote them: not through the protocol's encoder.
    const QString text = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    // The call goes through a local copy, because the member may change while the answer is
    // awaited.
    auto daemon = m_daemon;
    co_await daemon->call(QStringLiteral("browser.answer"), text);
}
