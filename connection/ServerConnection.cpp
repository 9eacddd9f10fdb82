// The connection itself: its collaborators, its observed fields, taking a link down, the status
// line, the request path, and the operations the collaborators carry out.

#include "connection/ServerConnection.h"

#include "connection/RequestRedaction.h"

#include "core/AppInfo.h"
#include "core/Deadline.h"
#include "core/Log.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "core/ssh/SshSession.h"
#include "connection/BrowserFollow.h"
#include "connection/ConnectionAgents.h"
#include "connection/ConnectionApp.h"
#include "connection/ConnectionChats.h"
#include "connection/ConnectionLogin.h"
#include "connection/ConnectionPlatform.h"
#include "connection/ConnectionSchedules.h"
#include "connection/ConnectionTerminals.h"
#include "connection/DeviceRegistration.h"
#include "core/daemon/DaemonRelease.h"
#include "connection/RequestRedaction.h"
#include "connection/ServerShellOperations.h"
#include "connection/SharedTask.h"
#include "connection/SideConnection.h"
#include "connection/wire/UsageRecords.h"
#include "chat/session/SessionModel.h"
#include "terminal/TerminalModel.h"

namespace {
// Writes the field only when the value differs and tells the caller whether it did, so the setters
// below can stay silent on a repeat. On a fresh connection m_resting is false, so
// setResting(false) returns false here and no signal goes out.
template <typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    // The new value is in place before the caller emits, so a slot that reads the getter during
    // the signal sees it.
    field = value;
    return true;
}

// Opens a side daemon session on `ssh`, hands it to `side` (which closes it) and sends one request.
QCoro::Task<QString> openAndCall(std::shared_ptr<SshSession> ssh, std::shared_ptr<SideConnection> side, QString method,
                                 QString params)
{
    const QString client = QStringLiteral("Vantle macOS ") + AppInfo::shortVersion();
    auto session = co_await ssh->openSideDaemonSession(client, std::make_shared<QuietDaemonListener>());
    // Attached before the request is sent: if the deadline cuts the call short, sideCallText can
    // still close the session through the `side` it shares with this coroutine.
    side->attach(session);
    co_return co_await session->call(method, params);
}
} // namespace

// The collaborators get a reference to a connection that is still being built. They are the last
// members declared, so serverID, app, the plain fields and the observed state already exist when
// each is made, but a collaborator declared later does not yet. Keep them last if members are
// added.
ServerConnection::ServerConnection(QUuid serverID, ConnectionApp *app, QObject *parent)
    : QObject(parent),
      serverID(serverID),
      app(app),
      lastUsed(Clock::current().now()),
      m_chats(std::make_unique<ConnectionChats>(*this)),
      m_terminals(std::make_unique<ConnectionTerminals>(*this)),
      m_schedules(std::make_unique<ConnectionSchedules>(*this)),
      m_agents(std::make_unique<ConnectionAgents>(*this)),
      m_platform(std::make_unique<ConnectionPlatform>(*this)),
      m_connectionLogin(std::make_unique<ConnectionLogin>(*this)),
      m_devices(std::make_unique<DeviceRegistration>(*this)),
      m_browserFollow(std::make_unique<BrowserFollow>(*this)),
      m_shell(std::make_unique<ServerShellOperations>(*this))
{}

// Teardown has an order: cancel the tasks, drop the chats, drop the terminals, then let the other
// members go. Cancelling does not wait for a task to finish, so its remaining steps may run after
// this object is gone and must test their weak pointer first.
ServerConnection::~ServerConnection()
{
    // Every task of this connection holds it weakly: cancelling ends their waits, and they find
    // the connection gone.
    for (auto *task : {&eventTask, &refreshTask, &retryTask, &keepaliveTask})
        if (*task)
            (*task)->cancel();
    // These are shared pointers to tasks that several callers may have joined, and are null when
    // there is none. Their type differs from the optional handles above, hence the second loop.
    for (auto *task : {&connectTask, &loginRetry, &aliveCheck})
        if (*task)
            (*task)->cancel();
    // The chats go first: their models' link, then the models this connection owns; then the
    // terminals, their link first.
    m_chats.reset();
    // Members are destroyed in reverse order of declaration, which alone would take the terminals
    // before the chats. The explicit resets put the chats first and both ahead of the other
    // collaborators, while the state and sessions of the connection still exist.
    m_terminals.reset();
}

void ServerConnection::logCancelledWait(const char *what)
{
    qCDebug(lcConnections, "the wait of %s was cancelled", what);
}

// The record is looked up by id on each call and not kept here, so a renamed server shows its new
// name at once. Callers must handle none, which is also the answer once the app model is gone.
std::optional<Server> ServerConnection::server() const
{
    if (!app)
        return std::nullopt;
    return app->server(serverID);
}

// ---- Observed fields ----

#define OBSERVED_SETTER(Setter, member, signal, Type) \
    void ServerConnection::Setter(Type value)         \
    {                                                 \
        if (assign(member, value))                    \
            Q_EMIT signal();                          \
    }

// Each line makes one setter that emits after the write and only on a change. Equality covers the
// whole value: going from failed("A") to failed("B") emits stateChanged because State compares its
// text too, while idle to idle does not. Directly connected slots run inside the setter, so code
// after a setter call must allow for what they did.
OBSERVED_SETTER(setState, m_state, stateChanged, State)
OBSERVED_SETTER(setLogin, m_login, loginChanged, std::optional<Login>)
OBSERVED_SETTER(setLocalNetworkBlocked, m_localNetworkBlocked, localNetworkBlockedChanged, bool)
OBSERVED_SETTER(setNeedsLogin, m_needsLogin, needsLoginChanged, bool)
OBSERVED_SETTER(setRefusingNetwork, m_refusingNetwork, refusingNetworkChanged, bool)
OBSERVED_SETTER(setHello, m_hello, helloChanged, std::optional<DaemonHello>)
OBSERVED_SETTER(setHome, m_home, homeChanged, std::optional<QString>)
OBSERVED_SETTER(setResting, m_resting, restingChanged, bool)
OBSERVED_SETTER(setCheckedAt, m_checkedAt, checkedAtChanged, std::optional<Date>)
OBSERVED_SETTER(setCheckingLogin, m_checkingLogin, checkingLoginChanged, bool)
OBSERVED_SETTER(setReconnecting, m_reconnecting, reconnectingChanged, bool)
OBSERVED_SETTER(setIdentityChanged, m_identityChanged, identityChangedChanged, bool)
OBSERVED_SETTER(setQuietFailure, m_quietFailure, quietFailureChanged, bool)
OBSERVED_SETTER(setWaitingForUnlock, m_waitingForUnlock, waitingForUnlockChanged, bool)

#undef OBSERVED_SETTER

// Kept by the collaborators.

const std::optional<QString> &ServerConnection::loginNotice() const
{
    return m_connectionLogin->loginNotice();
}
// The collaborator holds the value, so this setter and the ones after it emit nothing themselves;
// comparing and notifying are left to the object they forward to.
void ServerConnection::setLoginNotice(std::optional<QString> value)
{
    m_connectionLogin->setLoginNotice(std::move(value));
}
const std::optional<KeyLoginOutcome> &ServerConnection::keyOutcome() const
{
    return m_connectionLogin->keyOutcome();
}
void ServerConnection::setKeyOutcome(std::optional<KeyLoginOutcome> value)
{
    m_connectionLogin->setKeyOutcome(std::move(value));
}
const std::optional<TryingKeys> &ServerConnection::tryingKeys() const
{
    return m_connectionLogin->tryingKeys();
}
// The reference leads into the collaborator's list, which a later setSessions replaces. Code that
// holds it across a co_await should take a copy first; QList shares its data, so the copy is
// cheap.
const QList<SessionInfo> &ServerConnection::sessions() const
{
    return m_chats->sessions();
}
void ServerConnection::setSessions(QList<SessionInfo> value)
{
    m_chats->setSessions(std::move(value));
}
const QList<SessionInfo> &ServerConnection::archived() const
{
    return m_chats->archived();
}
void ServerConnection::setArchived(QList<SessionInfo> value)
{
    m_chats->setArchived(std::move(value));
}
const QList<AgentInfo> &ServerConnection::agents() const
{
    return m_agents->agents();
}
void ServerConnection::setAgents(QList<AgentInfo> value)
{
    m_agents->setAgents(std::move(value));
}
const QHash<QString, AgentUpdate> &ServerConnection::agentUpdates() const
{
    return m_agents->agentUpdates();
}
void ServerConnection::setAgentUpdates(QHash<QString, AgentUpdate> value)
{
    m_agents->setAgentUpdates(std::move(value));
}
const QList<ScheduleInfo> &ServerConnection::schedules() const
{
    return m_schedules->schedules();
}
void ServerConnection::setSchedules(QList<ScheduleInfo> value)
{
    m_schedules->setSchedules(std::move(value));
}
bool ServerConnection::supportsTerminals() const
{
    return m_terminals->supportsTerminals();
}
void ServerConnection::setSupportsTerminals(bool value)
{
    m_terminals->setSupportsTerminals(value);
}
const QList<TerminalInfo> &ServerConnection::terminals() const
{
    return m_terminals->terminals();
}
void ServerConnection::setTerminals(QList<TerminalInfo> value)
{
    m_terminals->setTerminals(std::move(value));
}
const QList<TerminalInfo> &ServerConnection::signInTerminals() const
{
    return m_terminals->signInTerminals();
}
void ServerConnection::setSignInTerminals(QList<TerminalInfo> value)
{
    m_terminals->setSignInTerminals(std::move(value));
}
// None and an empty set mean different things: none says the daemon's keys have not been read, an
// empty set says they were read and there are none.
const std::optional<QSet<QString>> &ServerConnection::keysOnServer() const
{
    return m_agents->keysOnServer();
}
void ServerConnection::setKeysOnServer(std::optional<QSet<QString>> value)
{
    m_agents->setKeysOnServer(std::move(value));
}
const CustomProviderState &ServerConnection::customProvider() const
{
    return m_agents->customProvider();
}
void ServerConnection::setCustomProvider(CustomProviderState value)
{
    m_agents->setCustomProvider(std::move(value));
}
const std::optional<DaemonUpdate> &ServerConnection::daemonUpdate() const
{
    return m_platform->daemonUpdate();
}
void ServerConnection::setDaemonUpdate(std::optional<DaemonUpdate> value)
{
    m_platform->setDaemonUpdate(std::move(value));
}
bool ServerConnection::daemonUpdateUnsupported() const
{
    return m_platform->daemonUpdateUnsupported();
}
void ServerConnection::setDaemonUpdateUnsupported(bool value)
{
    m_platform->setDaemonUpdateUnsupported(value);
}
// A plain function, not a coroutine: it hands back the collaborator's own task, so an error
// reaches the caller's co_await unchanged. The task-returning forwarders further down work the
// same way.
QCoro::Task<void> ServerConnection::loadDaemonUpdate(TaskHandle handle)
{
    return m_platform->loadDaemonUpdate(std::move(handle));
}
// Has three states: none until a request has shown it, true once openingsRequest gets a reply,
// false when the daemon answers that it does not know the method. Other failures, such as a lost
// link, leave it as it was, so test for none before reading the value.
const std::optional<bool> &ServerConnection::openingsSupported() const
{
    return m_chats->openingsSupported();
}
void ServerConnection::setOpeningsSupported(std::optional<bool> value)
{
    m_chats->setOpeningsSupported(value);
}

void ServerConnection::setSsh(std::shared_ptr<SshSession> session)
{
    // Compares the pointers, so setting the same session again keeps the file browser and the
    // cached answer. Null counts as a different session and clears both.
    if (session == m_ssh)
        return;
    m_ssh = std::move(session);
    // Both values were learnt over the old session. A kept browser would go on working over a
    // session that is no longer the current one; code that already shares it keeps its own
    // reference.
    fileBrowser.reset();
    canRunDaemonHere.reset();
}

// ---- Taking a link down ----

void ServerConnection::reset()
{
    // The background work is stopped before any state changes, so that a keepalive, refresh or
    // retry does not act on a link that is half taken down.
    stopKeepalives();
    if (eventTask)
        eventTask->cancel();
    if (refreshTask)
        refreshTask->cancel();
    stopRetryTask();

    // Emits while the sessions and the old state are still in place, so a slot on
    // reconnectingChanged can still see a linked state here.
    setReconnecting(false);
    backoff.reset();
    connectedAt.reset();

    // The daemon session runs over the SSH session and is let go first. Only this object's
    // reference is dropped: a request under way in sendText holds its own until it ends.
    m_daemon.reset();
    setSsh(nullptr);

    // Comes after both sessions are cleared, so that whoever reacts to the idle state finds
    // neither ssh() nor daemon() left. The login and the hello keep their last values, so they say
    // nothing about a live link unless the state does.
    setState(State::idle());
    lastAuthFailure.reset();
    setRefusingNetwork(false);
    endTerminals();

    if (app) {
        // The record can be missing, for instance when the server was removed from the saved ones,
        // so the message has a general name to fall back on.
        const auto record = server();
        app->serverDisconnected(serverID, record ? record->name : tr("the server"));
    }
}

void ServerConnection::endTerminals()
{
    m_terminals->endTerminals();
}

void ServerConnection::dropAttempt(int n)
{
    // Makes late and repeated calls harmless. If attempt 4 is dropped, the counter becomes 5, and
    // a second dropAttempt(4) returns here without touching the sessions of attempt 5.
    if (n != attempt)
        return;
    // Raised before anything is cleared, so that code of the old attempt comparing its number with
    // `attempt` already finds itself outdated when signals go out below.
    ++attempt;
    // Lets go of the shared task without cancelling it. With the slot empty, a later connect has
    // no outdated attempt to join.
    connectTask.reset();
    setSsh(nullptr);
    m_daemon.reset();
    setLogin(std::nullopt);
}

// ---- The link becoming ready ----

void ServerConnection::linkReady()
{
    listOpeningsOnReady();
    // Marks the start of the time the link must last. The back-off is not reset here: with
    // lastedLongEnough at 30 seconds, a link that comes up and drops after 5 must not bring the
    // waits back to their shortest.
    connectedAt = Clock::current().now();
    lastAuthFailure.reset();
    setRefusingNetwork(false);
    setReconnecting(false);
    // This counter and the next one count tries in an unbroken row, which a ready link ends.
    lockedTries = 0;
    refusalsInARow = 0;
    retryOnNetworkChange = false;
    setQuietFailure(false);
    setWaitingForUnlock(false);
    setIdentityChanged(false);
    // Must come before the keepalives start, since their loop is bound to a generation number.
    // Going from 3 to 4 lets work begun on link 3 see that its link has been replaced.
    ++generation;
    startKeepalives();
    // The app model hears last, when flags, counters and generation already describe the new link.
    if (app)
        app->serverConnected(serverID);
}

// ---- Status ----

std::optional<QString> ServerConnection::statusLine() const
{
    // The checks run by priority and the first match wins, so their order decides what the user
    // reads. Waiting for an unlock comes first and gives no line at all, even when a reconnect is
    // also marked.
    if (m_waitingForUnlock)
        return std::nullopt;
    const auto &trying = tryingKeys();
    if (trying)
        return *trying == TryingKeys::first ? tr("Trying your keys…") : tr("Trying more keys…");
    if (m_checkingLogin)
        return tr("Checking…");
    // A notice counts only while connected or without a daemon. With the link down it is passed
    // over, and the reconnecting or failed text below can show.
    if (loginNotice() && m_state.isLinked())
        return loginNotice();
    // Must stand before the plain reconnecting check, which would otherwise match first and hide
    // the more exact text.
    if (m_quietFailure && m_reconnecting)
        return tr("Not reachable from this network");
    if (m_reconnecting)
        return tr("Reconnecting…");
    // Reached only when no reconnect is marked: a failed state with m_reconnecting set reads
    // "Reconnecting…", and its own sentence shows once the retries stop.
    if (m_state.is(State::Kind::failed))
        return m_state.text;
    return std::nullopt;
}

// ---- The request path ----

QCoro::Task<QString> ServerConnection::sendText(QString method, QString params)
{
    // A copy of the shared pointer, because reset() or a new link may replace m_daemon while the
    // call waits. The session then lives until this request has ended.
    auto session = m_daemon;
    if (!session)
        throw CoreError::notConnected();
    // Some requests carry secrets: the params are logged only with those values hidden.
    if (lcDaemon().isDebugEnabled())
        qCDebug(lcDaemon, "request %s %s", qUtf8Printable(method), qUtf8Printable(redactedParams(method, params)));
    // The connection can be destroyed during the wait. The error path below tests this pointer
    // before it touches a member.
    QPointer<ServerConnection> self(this);
    std::exception_ptr failure;
    try {
        co_return co_await session->call(std::move(method), std::move(params));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // Thrown again to sort it by type: an error that is not a CoreError matches no handler and
        // goes straight to the caller.
        std::rethrow_exception(failure);
    } catch (const CoreError &e) {
        if (e.kind() != CoreError::Kind::daemonError || e.code() != aiOffCode)
            throw;
        // AI is turned off on the server, whatever the method.
        if (self && m_hello && (!m_hello->ai || m_hello->ai->enabled)) {
            // Changed in a copy, since setHello compares with the stored value: editing m_hello in
            // place would leave nothing different and helloChanged would not go out. A second
            // refusal finds AI already marked off and skips this; without a hello there is nothing
            // to mark.
            DaemonHello changed = *m_hello;
            changed.ai = DaemonHello::AI{false};
            setHello(changed);
        }
        // The caller still gets the failure, with the same code and text; updating the hello does
        // not stand in for an answer.
        throw CoreError::daemonError(aiOffCode, e.text());
    }
}

// sideCall runs this before it encodes the parameters, and sideCallText runs it again because it
// can be called directly. In both it throws inside a coroutine, so the error arrives at the
// caller's co_await.
void ServerConnection::requireSideLink() const
{
    if (!m_ssh || !app)
        throw CoreError::notConnected();
}

// Opening the side session and the request share the one limit: if opening takes 3 of 5 seconds, 2
// remain for the answer. After the wait only locals are used, so unlike sendText this needs no
// weak pointer to the connection.
QCoro::Task<QString> ServerConnection::sideCallText(QString method, QString params, Duration limit)
{
    requireSideLink();
    auto side = std::make_shared<SideConnection>();
    std::exception_ptr failure;
    QString reply;
    try {
        reply = co_await withDeadline(limit, openAndCall(m_ssh, side, std::move(method), std::move(params)));
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception was stored so that this single close serves a reply, an error and a time-out
    // alike. It must stay ahead of the rethrow, or a failed call would leave its side session to
    // be closed by nobody here.
    side->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return reply;
}

// ---- Key login ----

QCoro::Task<std::shared_ptr<SshSession>> ServerConnection::logIn(ConnectOperation connect)
{
    return m_connectionLogin->logIn(std::move(connect));
}
void ServerConnection::setTryingKeys(std::optional<TryingKeys> value)
{
    m_connectionLogin->setTryingKeys(value);
}
void ServerConnection::clearTryingKeys()
{
    m_connectionLogin->clearTryingKeys();
}
void ServerConnection::forgetRefusedKeys(const QList<ManagedKey> &keys, bool includingEnclave)
{
    m_connectionLogin->forgetRefusedKeys(keys, includingEnclave);
}
void ServerConnection::showLoginNotice(const QString &text)
{
    m_connectionLogin->showLoginNotice(text);
}
QString ServerConnection::loginNoticeText(const ManagedKey &key, bool isDeviceKey)
{
    return ConnectionLogin::loginNoticeText(key, isDeviceKey);
}

// ---- Device registration ----

const std::optional<ApprovalKey> &ServerConnection::approvalKey() const
{
    return m_devices->approvalKey();
}
QCoro::Task<void> ServerConnection::reregisterDevice()
{
    return m_devices->reregisterDevice();
}
QCoro::Task<void> ServerConnection::registerPushIfChanged()
{
    return m_devices->registerPushIfChanged();
}

// ---- Chats ----

SessionConnection *ServerConnection::sessionConnection()
{
    return m_chats->sessionConnection();
}
// Hands out a plain pointer without ownership. The models the connection owns go when the
// destructor drops the chats, so do not delete one or count on it beyond that.
SessionModel *ServerConnection::model(const QString &sessionID)
{
    return m_chats->model(sessionID);
}
SessionModel *ServerConnection::existingModel(const QString &sessionID) const
{
    return m_chats->existingModel(sessionID);
}
void ServerConnection::replaceSession(const SessionInfo &chat)
{
    m_chats->replaceSession(chat);
}
bool ServerConnection::insertSession(const SessionInfo &chat)
{
    return m_chats->insertSession(chat);
}
void ServerConnection::adoptDraft(SessionModel *model)
{
    m_chats->adoptDraft(model);
    // The app model is told only when the chats now give back this very model for its chat id,
    // which is why the adoption runs first. A null model, or one whose id already belongs to
    // another model, is not announced.
    if (app && model && existingModel(model->chatID()) == model)
        app->adoptDraft(model, serverID);
}
// The text parameters of these task-returning methods are taken by value and moved on, because a
// reference to a caller's string could dangle once the task is suspended. Keep that when adding
// one.
QCoro::Task<void> ServerConnection::markUnread(QString sessionID)
{
    return m_chats->markUnread(std::move(sessionID));
}
QCoro::Task<void> ServerConnection::unarchive(QString sessionID)
{
    return m_chats->unarchive(std::move(sessionID));
}
QCoro::Task<void> ServerConnection::archive(QString sessionID)
{
    return m_chats->archive(std::move(sessionID));
}
QCoro::Task<SessionInfo> ServerConnection::forkSession(QString sessionID)
{
    return m_chats->forkSession(std::move(sessionID));
}
QCoro::Task<void> ServerConnection::deleteSession(QString sessionID)
{
    return m_chats->deleteSession(std::move(sessionID));
}
QCoro::Task<UsageSummary> ServerConnection::usageSummary(std::optional<QString> from, std::optional<QString> to,
                                                         std::optional<QString> sessionID)
{
    return m_chats->usageSummary(std::move(from), std::move(to), std::move(sessionID));
}
QCoro::Task<void> ServerConnection::configure(QString sessionID, std::optional<QString> agent, std::optional<StringMap> keys,
                                              std::optional<StringMap> config)
{
    return m_chats->configure(std::move(sessionID), std::move(agent), std::move(keys), std::move(config));
}

// ---- Agents ----

QCoro::Task<QList<ConfigOption>> ServerConnection::agentOptions(QString agent)
{
    return m_agents->agentOptions(std::move(agent));
}
QCoro::Task<void> ServerConnection::updateAgent(QString agent, std::optional<QString> to)
{
    return m_agents->updateAgent(std::move(agent), std::move(to));
}
QCoro::Task<void> ServerConnection::refreshAgents()
{
    return m_agents->refreshAgents();
}
QCoro::Task<void> ServerConnection::getProvider()
{
    return m_agents->getProvider();
}
QCoro::Task<void> ServerConnection::setProvider(QString baseUrl, std::optional<QString> key, QString name)
{
    return m_agents->setProvider(std::move(baseUrl), std::move(key), std::move(name));
}
QCoro::Task<void> ServerConnection::clearProvider()
{
    return m_agents->clearProvider();
}
QCoro::Task<std::optional<ProviderUsage>> ServerConnection::providerUsage()
{
    return m_agents->providerUsage();
}
StringMap ServerConnection::keys(const AgentInfo &agent) const
{
    return m_agents->keys(agent);
}
// Takes the error as an exception_ptr, which keeps the exception alive after the caller's catch
// block has ended and lets it be examined across a suspension.
QCoro::Task<bool> ServerConnection::checkAgentError(std::exception_ptr error, QString agent)
{
    return m_agents->checkAgentError(std::move(error), std::move(agent));
}

// ---- Schedules ----

std::optional<ScheduleInfo> ServerConnection::schedule(const QString &sessionID) const
{
    return m_schedules->schedule(sessionID);
}
QCoro::Task<ScheduleInfo> ServerConnection::createRepeat(QString sessionID, QString prompt, ScheduleEvery every, bool goal)
{
    return m_schedules->createRepeat(std::move(sessionID), std::move(prompt), std::move(every), goal);
}
QCoro::Task<void> ServerConnection::changeRepeat(ScheduleInfo repeat, QString prompt, ScheduleEvery every)
{
    return m_schedules->changeRepeat(std::move(repeat), std::move(prompt), std::move(every));
}
QCoro::Task<void> ServerConnection::saveSchedule(ScheduleParams params)
{
    return m_schedules->saveSchedule(std::move(params));
}

// ---- Terminals ----

TerminalConnection *ServerConnection::terminalConnection()
{
    return m_terminals->terminalConnection();
}
QCoro::Task<TerminalInfo> ServerConnection::createTerminal(int cols, int rows, std::optional<QString> cwd,
                                                           std::optional<QString> fromChat)
{
    return m_terminals->createTerminal(cols, rows, std::move(cwd), std::move(fromChat));
}
QCoro::Task<void> ServerConnection::closeTerminal(QString terminalID)
{
    return m_terminals->closeTerminal(std::move(terminalID));
}
// Shared ownership, unlike the plain pointers model() returns: a caller may hold a terminal model
// longer than the connection lives.
std::shared_ptr<TerminalModel> ServerConnection::terminalModel(const QString &terminalID)
{
    return m_terminals->terminalModel(terminalID);
}
std::shared_ptr<TerminalModel> ServerConnection::signInTerminalModel(const TerminalInfo &info)
{
    return m_terminals->signInTerminalModel(info);
}
void ServerConnection::forgetSignInTerminal(const QString &terminalID)
{
    m_terminals->forgetSignInTerminal(terminalID);
}
QCoro::Task<void> ServerConnection::renameTerminal(QString terminalID, QString title)
{
    return m_terminals->renameTerminal(std::move(terminalID), std::move(title));
}

// ---- Platform and settings ----

bool ServerConnection::isWindowsWithoutAgents() const
{
    return m_platform->isWindowsWithoutAgents();
}
bool ServerConnection::aiOff() const
{
    return m_platform->aiOff();
}
bool ServerConnection::isWindows() const
{
    return m_platform->isWindows();
}
bool ServerConnection::canSandbox() const
{
    return m_platform->canSandbox();
}
bool ServerConnection::sshHidden() const
{
    return m_platform->sshHidden();
}
bool ServerConnection::supports(const QString &feature, const QString &since) const
{
    return m_platform->supports(feature, since);
}
bool ServerConnection::lingerApplies() const
{
    return m_platform->lingerApplies();
}
QCoro::Task<void> ServerConnection::setSandbox(bool enabled)
{
    return m_platform->setSandbox(enabled);
}
bool ServerConnection::lingerOff() const
{
    return m_platform->lingerOff();
}
void ServerConnection::setLingerOff(bool value)
{
    m_platform->setLingerOff(value);
}
// Static, so the key can be worked out from an id alone, with no live connection for that server.
QString ServerConnection::lingerOffKey(const QUuid &serverID)
{
    return ConnectionPlatform::lingerOffKey(serverID);
}

// ---- Browser follow ----

QCoro::Task<void> ServerConnection::reportBrowserActive(QString sessionID)
{
    return m_browserFollow->reportActive(std::move(sessionID));
}

// ---- SSH-side operations ----

QCoro::Task<AdminFileRead> ServerConnection::sudoReadFile(QString path, std::optional<QString> password)
{
    return m_shell->sudoReadFile(std::move(path), std::move(password));
}
QCoro::Task<AdminFileRead> ServerConnection::sudoListFolder(QString path, std::optional<QString> password)
{
    return m_shell->sudoListFolder(std::move(path), std::move(password));
}
QCoro::Task<ServerAccounts> ServerConnection::serverAccounts()
{
    return m_shell->serverAccounts();
}

QCoro::Task<AdminFileRead> ServerConnection::sudoChown(QString path, QString ownerGroup, bool recursive,
                                                       std::optional<QString> password)
{
    return m_shell->sudoChown(std::move(path), std::move(ownerGroup), recursive, std::move(password));
}

// None means there is no count to give and must not be shown as 0, which is a real answer for an
// empty folder.
QCoro::Task<std::optional<quint64>> ServerConnection::itemCount(QString path)
{
    return m_shell->itemCount(std::move(path));
}

// The kept browser belongs to one SSH session: setSsh drops it when the session changes, so ask
// again after a reconnect instead of holding on to an earlier result.
QCoro::Task<std::shared_ptr<FileBrowser>> ServerConnection::openFileBrowser()
{
    return m_shell->openFileBrowser();
}
// `over` is a shared pointer, so the session passed in stays alive for the whole task even if this
// connection moves to another one meanwhile.
QCoro::Task<AuthorizedKeyChange> ServerConnection::useKey(ManagedKey key, std::shared_ptr<SshSession> over)
{
    return m_shell->useKey(std::move(key), std::move(over));
}
QCoro::Task<DaemonUninstallReport> ServerConnection::removeDaemon(bool keepHistory, bool removeAgents)
{
    return m_shell->removeDaemon(keepHistory, removeAgents);
}

QCoro::Task<DaemonRelease> ServerConnection::updateDaemon(QString folder)
{
    return m_shell->updateDaemon(std::move(folder));
}
