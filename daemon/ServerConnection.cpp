/*
 * Holds the state of one server link and the steps that change it: taking it down, marking it
 * ready, summing up its status and sending a request. Observed fields are written through setters
 * that signal on a change. The attempt number ties late results to the login they came from:
 * dropAttempt() raises it, so an older number no longer matches. Requests made with send() end in
 * sendText(), which also corrects the stored hello when the daemon answers that AI is off.
 */
#include "daemon/ServerConnection.h"

#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "core/ssh/SshSession.h"
#include "daemon/ConnectionServices.h"
#include "terminal/TerminalConnection.h"

#include <QCoreApplication>

namespace {
// Compares before writing and returns whether to signal. A field already edited in place would
// compare equal, so callers change a copy and pass that.
template <typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

ServerConnection::ServerConnection(QUuid serverID, ConnectionApp *app, QObject *parent)
    : QObject(parent), serverID(serverID), app(app)
{
    lastUsed = now();
}

void ServerConnection::logCancelledWait(const char *what)
{
    qCDebug(lcConnections, "the wait of %s was cancelled", what);
}

ServerConnection::~ServerConnection()
{
    // Every task of this connection holds it weakly: cancelling ends their waits, and they find
    // the connection gone.
    for (auto *task : {&noticeTask, &tryingTask, &eventTask, &refreshTask, &retryTask})
        if (*task)
            (*task)->cancel();
    for (auto *task : {&connectTask, &loginRetry, &aliveCheck})
        if (*task)
            (*task)->cancel();
    // The chat models' link goes first, so the models find no connection while they go.
    delete m_sessionConnection;
    delete m_terminalConnection;
    // The models are deleted here, not left to the QObject destructor, which runs when this
    // class's members are already destroyed. values() returns a copy, so the loop holds even if a
    // dying model changes the hash.
    const auto open = models.values();
    for (const auto &model : open)
        if (model && model->parent() == this)
            delete model.data();
}

std::optional<Server> ServerConnection::server() const
{
    if (!app)
        return std::nullopt;
    return app->server(serverID);
}

// ---- Observed fields ----

#define OBSERVED_SETTER(Setter, member, signal, Type)                                                                  \
    void ServerConnection::Setter(Type value)                                                                          \
    {                                                                                                                  \
        if (assign(member, value))                                                                                     \
            Q_EMIT signal();                                                                                           \
    }

// Each setter stores the value before it signals, so a slot reads the new one. State compares its
// text too: failed("a") to failed("b") signals, idle to idle does not.
OBSERVED_SETTER(setState, m_state, stateChanged, State)
OBSERVED_SETTER(setLogin, m_login, loginChanged, std::optional<Login>)
OBSERVED_SETTER(setLocalNetworkBlocked, m_localNetworkBlocked, localNetworkBlockedChanged, bool)
OBSERVED_SETTER(setNeedsLogin, m_needsLogin, needsLoginChanged, bool)
OBSERVED_SETTER(setRefusingNetwork, m_refusingNetwork, refusingNetworkChanged, bool)
OBSERVED_SETTER(setLoginNotice, m_loginNotice, loginNoticeChanged, std::optional<QString>)
OBSERVED_SETTER(setKeyOutcome, m_keyOutcome, keyOutcomeChanged, std::optional<KeyLoginOutcome>)
OBSERVED_SETTER(setTryingKeysValue, m_tryingKeys, tryingKeysChanged, std::optional<TryingKeys>)
OBSERVED_SETTER(setHello, m_hello, helloChanged, std::optional<DaemonHello>)
OBSERVED_SETTER(setSchedules, m_schedules, schedulesChanged, QList<ScheduleInfo>)
OBSERVED_SETTER(setSupportsTerminals, m_supportsTerminals, supportsTerminalsChanged, bool)
OBSERVED_SETTER(setHome, m_home, homeChanged, std::optional<QString>)
OBSERVED_SETTER(setResting, m_resting, restingChanged, bool)
OBSERVED_SETTER(setCheckedAt, m_checkedAt, checkedAtChanged, std::optional<Date>)
OBSERVED_SETTER(setCheckingLogin, m_checkingLogin, checkingLoginChanged, bool)
OBSERVED_SETTER(setReconnecting, m_reconnecting, reconnectingChanged, bool)
OBSERVED_SETTER(setIdentityChanged, m_identityChanged, identityChangedChanged, bool)
OBSERVED_SETTER(setQuietFailure, m_quietFailure, quietFailureChanged, bool)
OBSERVED_SETTER(setWaitingForUnlock, m_waitingForUnlock, waitingForUnlockChanged, bool)

#undef OBSERVED_SETTER

// Every write of the chat list tells the chat connections of this server, changed or not.
void ServerConnection::setSessions(QList<SessionInfo> value)
{
    if (assign(m_sessions, value))
        Q_EMIT sessionsChanged();
    if (app)
        if (auto *services = app->services())
            services->refreshEndTitles(serverID, m_sessions);
}

void ServerConnection::setSsh(std::shared_ptr<SshSession> session)
{
    if (session == m_ssh)
        return;
    m_ssh = std::move(session);
    canRunDaemonHere.reset();
}

// ---- Taking a link down ----

void ServerConnection::reset()
{
    if (eventTask)
        eventTask->cancel();
    if (refreshTask)
        refreshTask->cancel();
    stopRetryTask();

    setReconnecting(false);
    backoff.reset();
    connectedAt.reset();

    m_daemon.reset();
    setSsh(nullptr);

    setState(State::idle());
    lastAuthFailure.reset();
    setRefusingNetwork(false);
    endTerminals();

    // Told last, with the link's fields already cleared; a server whose record is gone still gets
    // a usable name.
    if (app) {
        const auto record = server();
        app->serverDisconnected(serverID, record ? record->name : tr("the server"));
    }
}

// Ends attempt `n` once: with attempt 4 running, dropAttempt(4) raises the number to 5 and clears
// the link, and a second dropAttempt(4) changes nothing. An older attempt's late failure therefore
// cannot tear down a newer one.
void ServerConnection::dropAttempt(int n)
{
    if (n != attempt)
        return;
    ++attempt;
    // Let go without cancelling; the raised number marks its work as outdated.
    connectTask.reset();
    setSsh(nullptr);
    m_daemon.reset();
    setLogin(std::nullopt);
}

void ServerConnection::stopRetryTask()
{
    if (retryTask)
        retryTask->cancel();
    retryTask.reset();
}

// ---- The link becoming ready ----

void ServerConnection::linkReady()
{
    // Cleared before the listing starts, so the answer kept from the previous link does not carry
    // over.
    openingsSupported.reset();
    listOpeningsOnReady();
    connectedAt = now();
    lastAuthFailure.reset();
    setRefusingNetwork(false);
    setReconnecting(false);
    lockedTries = 0;
    refusalsInARow = 0;
    retryOnNetworkChange = false;
    setQuietFailure(false);
    setWaitingForUnlock(false);
    setIdentityChanged(false);
    // Goes up by one for each link that became ready, so code that remembered the number can tell
    // a new link from the old. The app is told afterwards, with the failure marks already cleared.
    ++generation;
    if (app)
        app->serverConnected(serverID);
}

// ---- Status ----

std::optional<QString> ServerConnection::statusLine() const
{
    // The first match wins, so the order of these tests is the priority. Waiting for unlock shows
    // no line, even while a reconnection is marked as running.
    if (m_waitingForUnlock)
        return std::nullopt;
    if (m_tryingKeys)
        return *m_tryingKeys == TryingKeys::first ? tr("Trying your keys…") : tr("Trying more keys…");
    if (m_checkingLogin)
        return tr("Checking…");
    if (m_loginNotice && m_state.isLinked())
        return m_loginNotice;
    // Both are needed: a quiet failure without a reconnection falls through to the failed text, if
    // any.
    if (m_quietFailure && m_reconnecting)
        return tr("Not reachable from this network");
    if (m_reconnecting)
        return tr("Reconnecting…");
    if (m_state.is(State::Kind::failed))
        return m_state.text;
    return std::nullopt;
}

void ServerConnection::replaceSession(const SessionInfo &chat)
{
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i].id != chat.id)
            continue;
        // A copy is changed because setSessions() compares with m_sessions: an edit in place would
        // look like no change and give no signal.
        auto list = m_sessions;
        list[i] = chat;
        setSessions(std::move(list));
        // The chat's open model shows what changed.
        if (auto *model = existingModel(chat.id))
            model->republish();
        return;
    }
}

bool ServerConnection::lingerApplies() const
{
    // Without a hello the host's system is unknown, and the setting counts as applicable.
    if (!m_hello)
        return true;
    return m_hello->host.os != QLatin1String("macos") && m_hello->host.os != QLatin1String("windows");
}

// ---- The request path ----

QCoro::Task<QString> ServerConnection::sendText(QString method, QString params)
{
    // The method name is logged, never the params: some requests carry secrets.
    auto session = m_daemon;
    // The local `session` keeps the daemon session alive through the wait, even if reset() or
    // dropAttempt() lets go of m_daemon meanwhile.
    if (!session)
        throw CoreError::notConnected();
    qCDebug(lcDaemon, "request %s", qUtf8Printable(method));
    // The connection may be deleted during the wait; members are touched afterwards only while
    // this is still set.
    QPointer<ServerConnection> self(this);
    std::exception_ptr failure;
    try {
        co_return co_await session->call(std::move(method), std::move(params));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        std::rethrow_exception(failure);
    } catch (const CoreError &e) {
        // Only the AI-off code is handled here; -32601, for instance, goes on to the caller
        // unchanged, as do errors that are not a CoreError.
        if (e.kind() != CoreError::Kind::daemonError || e.code() != aiOffCode)
            throw;
        // AI is turned off on the server, whatever the method.
        if (self && m_hello && (!m_hello->ai || m_hello->ai->enabled)) {
            DaemonHello changed = *m_hello;
            changed.ai = DaemonHello::AI{false};
            setHello(changed);
        }
        throw CoreError::daemonError(aiOffCode, e.text());
    }
}
