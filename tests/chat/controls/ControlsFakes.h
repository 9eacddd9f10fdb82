/*
 * Stands in for both ends of the controls: the chat link that requests go out on and the server
 * that the controls read. A test sets the public fields, lets a control act, calls drain() so that
 * pending coroutines can run, and then reads the recorded requests and counters. The getters
 * return the current fields at each call and no change is signalled, so a test can alter a field
 * at any time, but whatever caches a value has to be told by other means. The small builders at
 * the end make options, agents and a chat with plain starting values.
 */
#pragma once

// Doubles for the controls' tests: a chat link that records its requests, and a server as the
// controls read it, with a gate that holds agent option requests.

#include "chat/controls/ControlsServer.h"
#include "chat/session/SessionModel.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <QCoro/QCoroSignal>

namespace controls_test {

// Three rounds are run because a coroutine resumed in one round may post more events for the next.
// Deferred deletes are sent by hand, since processEvents() alone does not deliver them outside a
// running event loop. There is no waiting here, so a reply from another process needs a different
// helper.
inline void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class Gate : public QObject {
    Q_OBJECT
public:
    // The flag is read only when a request arrives. Clearing it does not release a request already
    // held; that takes the opened() signal.
    bool shut = false;
Q_SIGNALS:
    void opened();
};

class FakeLink : public SessionConnection {
public:
    struct Request {
        QString method;
        QJsonObject params;
    };
    QList<Request> requests;
    // When set, send() throws after recording, so a refused request still appears in requests.
    bool refuse = false;
    // Replies by method; other methods answer {"queued":false}.
    QHash<QString, QByteArray> replies;
    QUuid id = QUuid::createUuid();

    QUuid serverID() const override { return id; }
    bool isConnected() const override { return true; }
    std::optional<QString> daemonVersion() const override { return QStringLiteral("0.6.0"); }
    std::optional<QString> approvalDeviceID() const override { return std::nullopt; }
    std::optional<QString> home() const override { return QStringLiteral("/home/me"); }
    QList<AgentInfo> agents() const override { return {}; }
    QList<SessionInfo> sessions() const override { return {}; }
    // The replacement is dropped, so sessions() stays empty whatever the model reports.
    void replaceSession(const SessionInfo &) override {}
    QCoro::Task<void> refreshAgents() override { co_return; }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        // QCoro tasks start at once, so the request is recorded during the call itself, while the
        // caller sees the reply or the error when it awaits the task.
        requests.append({method, params});
        if (refuse)
            throw CoreError::daemonError(-32000, QStringLiteral("The daemon said no."));
        co_return replies.value(method, QByteArrayLiteral("{\"queued\":false}"));
    }
    QStringList methods() const
    {
        QStringList out;
        for (const auto &r : requests)
            out.append(r.method);
        return out;
    }
};

class FakeServer : public ControlsServer {
public:
    // Resetting the name stands for a server whose record is gone.
    std::optional<QString> name = QStringLiteral("box");
    Link state = Link::connected;
    QString failure;
    bool reconnect = false;
    bool unlockWait = false;
    bool login = false;
    bool windows = false;
    bool off = false;
    std::optional<QString> version = QStringLiteral("0.6.0");
    QList<AgentInfo> agentList;
    // Keyed by agent ID. An agent without an entry makes agentOptions() throw, which differs from
    // one with an empty list.
    QHash<QString, QList<ConfigOption>> options;
    QSet<QString> keyed;
    QHash<QString, QString> labels;
    std::optional<double> estimate;
    // Not owned, and null unless a test sets it.
    ApiKeyLibrary *library = nullptr;
    Gate gate;
    QStringList optionRequests;
    int retries = 0, logIns = 0, aiTurns = 0;
    QStringList opened;

    QUuid serverID() const override { return QUuid(); }
    std::optional<QString> serverName() const override { return name; }
    Link link() const override { return state; }
    QString failureText() const override { return failure; }
    bool reconnecting() const override { return reconnect; }
    bool waitingForUnlock() const override { return unlockWait; }
    bool needsLogin() const override { return login; }
    bool isWindowsWithoutAgents() const override { return windows; }
    bool aiOff() const override { return off; }
    std::optional<QString> daemonVersion() const override { return version; }
    QList<AgentInfo> agents() const override { return agentList; }
    QCoro::Task<QList<ConfigOption>> agentOptions(QString agent) override
    {
        // Recorded before the gate, so a test can see that the request was made while its answer
        // is still held.
        optionRequests.append(agent);
        if (gate.shut)
            co_await qCoro(&gate, &Gate::opened);
        // The table is read after the gate opens, so the answer reflects what it holds then, not
        // what it held when the request came.
        if (!options.contains(agent))
            throw CoreError::daemonError(-32001, QStringLiteral("No such agent."));
        co_return options.value(agent);
    }
    int keysFor(const QString &envName) const override { return keyed.contains(envName) ? 1 : 0; }
    std::optional<QString> keyLabel(const QString &fingerprint) const override
    {
        if (labels.contains(fingerprint))
            return labels.value(fingerprint);
        return std::nullopt;
    }
    ApiKeyLibrary *keyLibrary() const override { return library; }
    QCoro::Task<std::optional<double>> chatEstimate(QString) override { co_return estimate; }
    void tryAgain() override { ++retries; }
    void requestLogIn() override { ++logIns; }
    void turnOnAI() override { ++aiTurns; }
    void openChat(const QString &chatID) override { opened.append(chatID); }
};

// Text that is not valid JSON turns into an empty object without an error, so a typo shows up only
// as an option with missing values.
inline ConfigOption option(const char *json)
{
    return ConfigOption::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

inline ConfigOption::Choice choice(const QString &value, const QString &name = QString(),
                                   std::optional<QString> description = std::nullopt, std::optional<QString> group = std::nullopt)
{
    return ConfigOption::Choice{value, name.isEmpty() ? value : name, std::move(description), std::move(group)};
}

inline AgentInfo agent(const QString &id, bool installed = true, bool ready = true)
{
    AgentInfo a;
    a.id = id;
    // Only Claude gets a display name different from its ID, which lets tests tell whether a
    // message uses the name or the ID.
    a.name = id == QLatin1String("claude") ? QStringLiteral("Claude") : id;
    a.installed = installed;
    a.ready = ready;
    return a;
}

// Permissions, keys, goal and context are left unset, so a test adds just the ones it is about.
inline SessionInfo chatInfo(const QString &agentID = QStringLiteral("claude"))
{
    SessionInfo info;
    info.id = QStringLiteral("chat-1");
    info.agent = agentID;
    info.cwd = QStringLiteral("/srv/app");
    info.status = SessionStatus::idle;
    return info;
}

} // namespace controls_test
