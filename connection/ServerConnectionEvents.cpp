// The event task of a daemon session, and the daemon's notifications: each method's parameters
// decoded and handed to the collaborator that keeps the matter, or to the part of the app that
// owns it (openings, the browser agent, the chat-connection relay).

#include "connection/ServerConnection.h"

#include "core/Log.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "connection/ConnectionAgents.h"
#include "connection/ConnectionApp.h"
#include "connection/ConnectionChats.h"
#include "connection/ConnectionSchedules.h"
#include "connection/ConnectionServices.h"
#include "connection/ConnectionTerminals.h"
#include "connection/EventStream.h"
#include "connection/wire/DaemonUpdate.h"
#include "connection/wire/Opening.h"
#include "connection/wire/Replies.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The params of notification `method`; none when they do not read.
template <typename T>
std::optional<T> read(const QString &method, const QByteArray &params)
{
    // A params text that doesn't decode is logged under its method name and becomes an empty
    // optional, so the caller skips that one notification and the event loop goes on with the
    // next.
    try {
        return daemonJSONDecoder.decode<T>(params);
    } catch (...) {
        qCWarning(lcDaemon, "%s: couldn't be read: %s", qUtf8Printable(method),
                  qUtf8Printable(::errorText(std::current_exception())));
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
        // A whole number compares equal after the round trip through qint64 and prints without
        // fraction or exponent, so 7.0 becomes "7". A value such as 0.1 doesn't, and goes on to
        // the line below.
        if (n == double(qint64(n)))
            return QString::number(qint64(n));
        // Seventeen significant digits tell any two doubles apart, so two different fractional ids
        // never get the same text: 0.1 gives "0.10000000000000001".
        return QString::number(n, 'g', 17);
    }
    return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
}
} // namespace

// Builds the body of the answer to a browser request. The id goes back as the JSON value the
// daemon sent, not as idText() makes it, so a number stays a number. The body holds either
// "result" or "error", never both: the error fields are only read when there is no value.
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

// ---- The event task ----

void ServerConnection::startEvents(std::shared_ptr<EventStream> stream)
{
    // The task holds the connection weakly, because it can still be waiting on the stream when the
    // connection is destroyed. runEvents() looks at the pointer again for each message.
    QPointer<ServerConnection> self(this);
    eventTask = startTask("daemon events", [self, stream](TaskHandle handle) -> QCoro::Task<void> {
        // A cancelled task stops waiting at once.
        handle.onCancel([stream] { stream->finish(); });
        co_await runEvents(self, stream, handle);
    });
}

// Takes the messages one by one in stream order. handle() returns before the next one is awaited,
// so the changes are applied in the order they came. Anything slow must therefore run in a task of
// its own, as the browser and relay notifications do, or it would hold up everything behind it.
QCoro::Task<void> ServerConnection::runEvents(QPointer<ServerConnection> connection, std::shared_ptr<EventStream> stream,
                                              TaskHandle handle)
{
    for (;;) {
        auto message = co_await stream->next();
        // An empty message means the stream has ended. The cancel check drops a message that was
        // already on its way, so an event of an old link isn't applied after disconnected() has
        // taken that link down.
        if (!message || handle.isCancelled())
            co_return;
        // With the connection gone, messages are still taken but dropped until the stream ends or
        // the task is cancelled.
        if (connection)
            connection->handle(*message);
    }
}

void ServerConnection::handle(const DaemonMessage &message)
{
    // The branches are picked at compile time because each uses a member only its own alternative
    // has. The final else takes whatever isn't named above and needs an `envelope`, so a new
    // alternative without one stops the build here.
    std::visit(
        [this](const auto &m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, DaemonMessage::Notification>) {
                handleNotification(m.method, m.params.toUtf8());
            } else if constexpr (std::is_same_v<M, DaemonMessage::Output>) {
                m_terminals->receive(m.output);
            } else if constexpr (std::is_same_v<M, DaemonMessage::SessionsChanged>) {
                m_chats->applySessionsChanged(m.sessions);
            } else if constexpr (std::is_same_v<M, DaemonMessage::Disconnected>) {
                // While the daemon is being changed, the end of its line is expected and mustn't
                // show as a failure. Otherwise disconnected() takes the link down and, as no probe
                // failed, plans the reconnect with the backoff. It also cancels the task this code
                // runs in, which ends the event loop on its next turn.
                if (changingDaemon)
                    daemonStoppedOnPurpose();
                else
                    disconnected(m.reason, false);
            } else {
                m_chats->receive(m.envelope);
            }
        },
        message.value);
}

// ---- Notifications ----

void ServerConnection::handleNotification(const QString &method, const QByteArray &params)
{
    // Null once the app is gone or has no services. The branches that need them then drop the
    // notification, while those that only touch this connection's own collaborators work without.
    ConnectionServices *services = app ? app->services() : nullptr;
    QPointer<ServerConnection> self(this);

    // The names are compared in turn, and a method that matches none of them is ignored without a
    // log entry.
    if (method == QLatin1String("terminal.output")) {
        if (const auto output = read<TerminalOutput>(method, params))
            m_terminals->receive(*output);
    } else if (method == QLatin1String("terminal.exit")) {
        if (const auto exit = read<TerminalExit>(method, params))
            m_terminals->exited(*exit);
    } else if (method == QLatin1String("openings.changed")) {
        // The same params are decoded twice, once for the session that changed and once for the
        // list itself. Both must succeed before anything is passed on, so a half-read change never
        // reaches the services.
        std::optional<DaemonNotifications::OpeningsChanged> changed;
        std::optional<OpeningList> list;
        try {
            changed = daemonJSONDecoder.decode<DaemonNotifications::OpeningsChanged>(params);
            list = daemonJSONDecoder.decode<OpeningList>(params);
        } catch (const std::exception &) {
            // The daemon's next change or the next listing brings the openings up to date.
            qCCritical(lcOpenings, "openings.changed: couldn't be read");
            return;
        }
        if (services)
            services->refreshOpenings(*list, changed->sessionId, serverID);
    } else if (method == QLatin1String("terminals.changed")) {
        if (const auto list = read<TerminalList>(method, params))
            m_terminals->applyTerminals(list->terminals);
    } else if (method == QLatin1String(DaemonNotifications::SessionDetached::name)) {
        if (const auto detached = read<DaemonNotifications::SessionDetached>(method, params))
            m_chats->reattach(detached->sessionId);
    } else if (method == QLatin1String("sessions.removed")) {
        if (const auto removed = read<DaemonNotifications::SessionsRemoved>(method, params))
            m_chats->removeSessions(removed->sessionIds);
    } else if (method == QLatin1String("schedules.changed")) {
        if (const auto list = read<ScheduleList>(method, params))
            m_schedules->setSchedules(list->schedules);
    } else if (method == QLatin1String(DaemonNotifications::BrowserRequest::name)) {
        const auto request = services ? read<DaemonNotifications::BrowserRequest>(method, params) : std::nullopt;
        if (!request)
            return;
        // Serving waits for the browser agent, so it gets its own task. Were it awaited in the
        // event loop, a browser cancel for this very request couldn't be read until the request
        // was over.
        startTask("serving a browser request", [self, request = *request](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->serveBrowserRequest(request.requestId, request.sessionId, request.op, request.args);
        });
    } else if (method == QLatin1String(DaemonNotifications::BrowserMoved::name)) {
        const auto moved = services ? read<DaemonNotifications::BrowserMoved>(method, params) : std::nullopt;
        if (!moved)
            return;
        // The id is optional here. When present it goes through idText(), the same form
        // serveBrowserRequest() hands to the services, so that both name the same request.
        services->browserMoved(serverID, moved->sessionId,
                               moved->requestId ? std::optional<QString>(idText(*moved->requestId)) : std::nullopt);
    } else if (method == QLatin1String(DaemonNotifications::BrowserCancel::name)) {
        const auto cancel = services ? read<DaemonNotifications::BrowserCancel>(method, params) : std::nullopt;
        // A request announced with the id 7 and cancelled with "7" still matches, since both
        // become the text "7".
        if (cancel)
            services->browserCancel(serverID, idText(cancel->requestId));
    } else if (method == QLatin1String("update")) {
        if (const auto update = read<DaemonUpdate>(method, params))
            setDaemonUpdate(*update);
    } else if (method == QLatin1String("agents.changed")) {
        if (const auto list = read<AgentList>(method, params))
            m_agents->setAgents(list->agents);
    } else if (method == QLatin1String("links.outgoing")) {
        const auto outgoing = read<DaemonNotifications::LinksOutgoing>(method, params);
        if (!outgoing || !services)
            return;
        // The relay task captures the app weakly and the message and server id by value, but not
        // this connection, so a relay under way doesn't depend on the connection staying alive.
        QPointer<ConnectionApp> model = app;
        const QUuid id = serverID;
        const LinkMessage message = outgoing->message;
        startTask("relaying a link message", [model, message, id](TaskHandle) -> QCoro::Task<void> {
            // The services are asked for again because the app may have gone between the
            // notification and the task's start.
            if (auto *s = model ? model->services() : nullptr)
                co_await s->relayHandle(message, id);
        });
    } else if (method == QLatin1String("links.requested")) {
        const auto requested = read<DaemonNotifications::LinksRequested>(method, params);
        if (!requested || !services)
            return;
        const RelayRequest request{serverID, requested->sessionId, requested->requestId, requested->reason.value_or(QString())};
        auto requests = services->relayRequests();
        // A request announced again while it is still listed isn't added twice, and the list is
        // only set when it has grown.
        if (!requests.contains(request)) {
            requests << request;
            services->setRelayRequests(requests);
        }
    }
}

// ---- Browser requests ----

QCoro::Task<void> ServerConnection::serveBrowserRequest(QJsonValue requestID, QString chatID, QString op, QJsonObject args)
{
    // Both pointers are taken before the first wait, since the connection or the app can go while
    // the browser agent works.
    QPointer<ServerConnection> self(this);
    QPointer<ConnectionApp> model = app;
    auto *services = model ? model->services() : nullptr;
    if (!services)
        co_return;
    // The agent gets the id as text, while the untouched requestID is kept for the reply.
    const BrowserResult result = co_await services->handleBrowserRequest(idText(requestID), serverID, chatID, op, args);
    // Without the connection there is no daemon line left to send the answer on.
    if (!self)
        co_return;
    try {
        co_await answerBrowserRequest(BrowserResult::reply(requestID, result));
    } catch (...) {
        // The agent's tool call then ends on the daemon's own time limit.
        qCWarning(lcDaemon, "answering a browser request failed: %s", qUtf8Printable(::errorText(std::current_exception())));
    }
}

QCoro::Task<void> ServerConnection::answerBrowserRequest(QJsonObject answer)
{
    // With the daemon line already down the answer is dropped without an error.
    if (!m_daemon)
        co_return;
    // Keys travel exactly as the browser agent wrote them: not through the protocol's encoder.
    const QString text = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    // This copy keeps the session alive during the call: disconnected() empties m_daemon and may
    // run while the call waits.
    auto daemon = m_daemon;
    co_await daemon->call(QStringLiteral("browser.answer"), text);
}
