#pragma once

// The live link to one saved server and the facade of everything reached through it: the SSH
// login (through a relay when set), the daemon session on it, the lifecycle state and the reasons
// behind a failure, retries with back-off, alive checks and rest; the server's chats, terminals,
// schedules, agents and settings are kept by collaborators it owns. One per saved server, kept by
// the app model; confined to the main thread.

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "connection/Backoff.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/DaemonHello.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class ApiKeyLibrary;
class BrowserFollow;
class ConnectionAgents;
class FileBrowser;
class ConnectionApp;
class ConnectionChats;
class ConnectionLogin;
class ConnectionPlatform;
class ConnectionSchedules;
class ConnectionTerminals;
class DaemonSessionProtocol;
class DeviceRegistration;
class EventStream;
class ServerShellOperations;
class SessionConnection;
class SessionModel;
class SharedTask;
class SshSession;
class TerminalConnection;
class TerminalModel;
struct AdminFileRead;
struct ChatLink;
struct LinkFile;
struct LinkMessage;
struct LinkPage;
struct SetupContext;
struct SetupPlan;
struct SetupStepResult;
struct AgentInfo;
struct AgentUpdate;
struct ApprovalKey;
struct AuthorizedKeyChange;
struct ConfigOption;
struct CustomProviderState;
struct ProviderUsage;
struct DaemonMessage;
struct DaemonUpdate;
struct DaemonRelease;
struct DaemonUninstallReport;
struct KeyLoginOutcome;
struct KeyLoginSuccess;
struct ManagedKey;
struct ScheduleEvery;
struct ScheduleInfo;
struct ScheduleParams;
struct Server;
struct ServerAccounts;
struct SessionInfo;
struct TerminalInfo;
struct UsageSummary;
enum class TryingKeys;

class ServerConnection final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool localNetworkBlocked READ localNetworkBlocked NOTIFY localNetworkBlockedChanged)
    Q_PROPERTY(bool needsLogin READ needsLogin NOTIFY needsLoginChanged)
    Q_PROPERTY(bool refusingNetwork READ refusingNetwork NOTIFY refusingNetworkChanged)
    Q_PROPERTY(bool supportsTerminals READ supportsTerminals NOTIFY supportsTerminalsChanged)
    Q_PROPERTY(bool resting READ resting NOTIFY restingChanged)
    Q_PROPERTY(bool checkingLogin READ checkingLogin NOTIFY checkingLoginChanged)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
    Q_PROPERTY(bool identityChanged READ identityChanged NOTIFY identityChangedChanged)
    Q_PROPERTY(bool quietFailure READ quietFailure NOTIFY quietFailureChanged)
    Q_PROPERTY(bool waitingForUnlock READ waitingForUnlock NOTIFY waitingForUnlockChanged)
    Q_PROPERTY(bool lingerOff READ lingerOff WRITE setLingerOff NOTIFY lingerOffChanged)

public:
    // Lifecycle state; `failed` carries the sentence shown to the user.
    struct State {
        enum class Kind { failed, idle, connecting, connected, noDaemon };
        Kind kind = Kind::idle;
        QString text; // failed only

        static State failed(QString text) { return {Kind::failed, std::move(text)}; }
        static State idle() { return {Kind::idle, {}}; }
        static State connecting() { return {Kind::connecting, {}}; }
        static State connected() { return {Kind::connected, {}}; }
        static State noDaemon() { return {Kind::noDaemon, {}}; }
        bool is(Kind k) const { return kind == k; }
        bool isLinked() const { return kind == Kind::connected || kind == Kind::noDaemon; }
        bool operator==(const State &) const = default;
    };

    // How the current SSH session logged in.
    struct Login {
        enum class Kind { key, password };
        Kind kind = Kind::password;
        QString fingerprint; // key only

        static Login key(QString fingerprint) { return {Kind::key, std::move(fingerprint)}; }
        static Login password() { return {Kind::password, {}}; }
        bool operator==(const Login &) const = default;
    };

    enum class RetryReason { serverChanged, reconnect, wake };

    // The connect operation a login hands its keys and password to.
    using ConnectOperation = std::function<QCoro::Task<KeyLoginSuccess>(QList<ManagedKey> keys, std::optional<QString> password)>;

    ServerConnection(QUuid serverID, ConnectionApp *app, QObject *parent = nullptr);
    ~ServerConnection() override;

    // ---- The collaborators, each keeping one part of what the connection reaches ----
    ConnectionChats &connectionChats() const { return *m_chats; }
    ConnectionTerminals &connectionTerminals() const { return *m_terminals; }
    ConnectionSchedules &connectionSchedules() const { return *m_schedules; }
    ConnectionAgents &connectionAgents() const { return *m_agents; }
    ConnectionPlatform &connectionPlatform() const { return *m_platform; }
    ConnectionLogin &connectionLogin() const { return *m_connectionLogin; }
    DeviceRegistration &deviceRegistration() const { return *m_devices; }
    BrowserFollow &browserFollow() const { return *m_browserFollow; }
    ServerShellOperations &shellOperations() const { return *m_shell; }

    // ---- State and creation ----
    const QUuid serverID;
    std::optional<Server> server() const;
    void reset();
    void endTerminals();
    void dropAttempt(int n);

    // ---- Connecting and logging in ----
    QCoro::Task<void> connect(bool force = false);
    QCoro::Task<void> reconnectNow();
    void reportLocked();
    static std::optional<QString> windowsHome(const QString &output);
    QCoro::Task<std::optional<QString>> homeFolder(std::shared_ptr<SshSession> session);
    // The text a relay chain that loops fails with.
    static QString relayLoopText(const QStringList &names);

    // ---- Key login (ConnectionLogin) ----
    QCoro::Task<std::shared_ptr<SshSession>> logIn(ConnectOperation connect);
    void setTryingKeys(std::optional<TryingKeys> value);
    void clearTryingKeys();
    void forgetRefusedKeys(const QList<ManagedKey> &keys, bool includingEnclave);
    void showLoginNotice(const QString &text);
    static QString loginNoticeText(const ManagedKey &key, bool isDeviceKey);

    // ---- Failures and retry timing ----
    void connectFailed(const std::exception_ptr &error, const Server &server);
    static QString keysRefusedText(const QString &serverName, bool passwordOffered);
    // What a login waiting for the keyring says: that it waits for the keyring to be unlocked, or,
    // with no keyring running, that none is and how to get one.
    static QString keyringWaitText();
    void scheduleUnlockRetry();

    // ---- Disconnection and reconnection ----
    void disconnected(const QString &reason, bool probeFailed);
    // The daemon session ended while set-up changed the daemon: only the daemon's part goes.
    void daemonStoppedOnPurpose();
    void scheduleRetry(Duration after);
    QCoro::Task<void> retryRefused(RetryReason reason);
    QCoro::Task<void> networkChanged(bool reconnectIdle, bool evenIfRefused);
    bool loginRefused() const;
    QString errorText(const std::exception_ptr &error);
    // This device was unlocked: a login that waits for it connects again at once.
    QCoro::Task<void> macUnlocked();

    // ---- Alive checks, the lists and rest ----
    QCoro::Task<void> checkAlive();
    QCoro::Task<bool> sshAnswers();
    // Reads the daemon's chat, agent and schedule lists again; learns whether the daemon pushes
    // their changes (`watching`).
    QCoro::Task<void> refresh();
    void beginUse();
    void endUse();
    void rest();

    // ---- The link becoming ready (the daemon's greeting accepted, or no daemon) ----
    void linkReady();

    // ---- The request path ----
    // Sends the params record to the daemon and returns the reply text as it came.
    template <typename Params>
    QCoro::Task<QString> send(QString method, Params params)
    {
        if (!m_daemon)
            throw CoreError::notConnected();
        const QByteArray encoded = daemonJSONEncoder.encode(params);
        co_return co_await sendText(std::move(method), QString::fromUtf8(encoded));
    }
    // Sends the params record and decodes the reply into `Reply`.
    template <typename Reply, typename Params>
    QCoro::Task<Reply> request(QString method, Params params)
    {
        const QString reply = co_await send(std::move(method), std::move(params));
        co_return daemonJSONDecoder.decode<Reply>(reply);
    }
    // The daemon's error code for "AI is turned off on this server".
    static constexpr int aiOffCode = -32008;
    // The daemon's error code for a method it does not know.
    static constexpr int methodNotFoundCode = -32601;
    // Sends params already written as JSON text.
    QCoro::Task<QString> sendText(QString method, QString params);
    // The request path of the openings requests: a reply marks the daemon as keeping openings,
    // the method-not-found answer as not keeping them; every failure is thrown.
    template <typename Reply, typename Params>
    QCoro::Task<Reply> openingsRequest(QString method, Params params)
    {
        QPointer<ServerConnection> self(this);
        std::exception_ptr failure;
        try {
            const QString reply = co_await send(std::move(method), std::move(params));
            if (self)
                setOpeningsSupported(true);
            co_return daemonJSONDecoder.decode<Reply>(reply);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && daemonErrorCode(failure) == methodNotFoundCode)
            setOpeningsSupported(false);
        std::rethrow_exception(failure);
    }

    // One request on a side daemon session of the SSH session, opened for it and closed right
    // after, under the time limit `limit` (CallTimedOut). Fails at once with the connection-closed
    // error without an SSH session or app model.
    template <typename Reply, typename Params>
    QCoro::Task<Reply> sideCall(QString method, Params params, Duration limit)
    {
        requireSideLink();
        const QByteArray encoded = daemonJSONEncoder.encode(params);
        const QString reply = co_await sideCallText(std::move(method), QString::fromUtf8(encoded), limit);
        co_return daemonJSONDecoder.decode<Reply>(reply);
    }
    QCoro::Task<QString> sideCallText(QString method, QString params, Duration limit);

    // ---- The links between chats ----
    // Ordinary requests: a chat's links, read and replaced; the messages waiting to be carried;
    // a message's acknowledgement ("delivered", "refused" or "denied"). An attachment's content
    // and a delivery go over side sessions under the caller's deadline.
    QCoro::Task<QList<ChatLink>> linksGet(QString sessionId);
    QCoro::Task<QList<ChatLink>> linksSet(QString sessionId, QList<ChatLink> links);
    // A page of what waits, from the last page's `next` on, and a message of a page whole.
    QCoro::Task<LinkPage> linksPending(bool watch, std::optional<qint64> after = std::nullopt);
    QCoro::Task<LinkMessage> linksMessage(QString messageId);
    QCoro::Task<LinkFile> linksFetch(QString messageId, qint64 attachment, Duration limit);
    QCoro::Task<bool> linksDeliver(QString sessionId, QString messageId, QString linkId, QString text,
                                   QList<LinkFile> attachments, Duration limit);
    QCoro::Task<std::optional<QString>> linksAck(QString messageId, QString result, std::optional<QString> reason);

    // Runs `call` up to `attempts` times (below 2: once). After a time-out or a closed connection
    // it calls `onRetry`, waits n - 1 seconds before the n + 1st try (none before the second),
    // checks the link and connects again without force. Other errors, the last try's error and a
    // cancelled `caller` are thrown as they are.
    template <typename T>
    QCoro::Task<T> retrying(int attempts, std::function<void()> onRetry, std::function<QCoro::Task<T>()> call,
                            TaskHandle caller = {})
    {
        if constexpr (std::is_void_v<T>) {
            co_await retryingAttempts(attempts, std::move(onRetry), std::move(call), std::move(caller));
        } else {
            std::optional<T> result;
            // Built apart from the co_await: g++ 12 destroys a lambda made inside a co_await expression twice.
            const std::function<QCoro::Task<void>()> keeping = [&result, call]() -> QCoro::Task<void> {
                result = co_await call();
            };
            co_await retryingAttempts(attempts, std::move(onRetry), keeping, std::move(caller));
            co_return std::move(*result);
        }
    }
    // A time-out or a closed connection: worth another try after reconnecting.
    static bool retryableAcrossReconnects(const std::exception_ptr &error);

    // ---- Status ----
    std::optional<QString> statusLine() const;

    // ---- Observed fields of the link ----
    const State &state() const { return m_state; }
    const std::optional<Login> &login() const { return m_login; }
    bool localNetworkBlocked() const { return m_localNetworkBlocked; }
    bool needsLogin() const { return m_needsLogin; }
    bool refusingNetwork() const { return m_refusingNetwork; }
    const std::optional<DaemonHello> &hello() const { return m_hello; }
    const std::optional<QString> &home() const { return m_home; }
    bool resting() const { return m_resting; }
    const std::optional<Date> &checkedAt() const { return m_checkedAt; }
    bool checkingLogin() const { return m_checkingLogin; }
    bool reconnecting() const { return m_reconnecting; }
    bool identityChanged() const { return m_identityChanged; }
    bool quietFailure() const { return m_quietFailure; }
    bool waitingForUnlock() const { return m_waitingForUnlock; }

    // Each setter notifies only on a change.
    void setState(State value);
    void setLogin(std::optional<Login> value);
    void setLocalNetworkBlocked(bool value);
    void setNeedsLogin(bool value);
    void setRefusingNetwork(bool value);
    void setHello(std::optional<DaemonHello> value);
    void setHome(std::optional<QString> value);
    void setResting(bool value);
    void setCheckedAt(std::optional<Date> value);
    void setCheckingLogin(bool value);
    void setReconnecting(bool value);
    void setIdentityChanged(bool value);
    void setQuietFailure(bool value);
    void setWaitingForUnlock(bool value);

    // ---- Observed fields kept by the collaborators ----
    const std::optional<QString> &loginNotice() const;
    const std::optional<KeyLoginOutcome> &keyOutcome() const;
    const std::optional<TryingKeys> &tryingKeys() const;
    void setLoginNotice(std::optional<QString> value);
    void setKeyOutcome(std::optional<KeyLoginOutcome> value);
    // The live chats, newest first; every write tells the chat connections of this server.
    const QList<SessionInfo> &sessions() const;
    void setSessions(QList<SessionInfo> value);
    const QList<SessionInfo> &archived() const;
    void setArchived(QList<SessionInfo> value);
    const QList<AgentInfo> &agents() const;
    void setAgents(QList<AgentInfo> value);
    // Per agent id, the state of an update started from here.
    const QHash<QString, AgentUpdate> &agentUpdates() const;
    void setAgentUpdates(QHash<QString, AgentUpdate> value);
    const QList<ScheduleInfo> &schedules() const;
    void setSchedules(QList<ScheduleInfo> value);
    bool supportsTerminals() const;
    void setSupportsTerminals(bool value);
    const QList<TerminalInfo> &terminals() const;
    void setTerminals(QList<TerminalInfo> value);
    const QList<TerminalInfo> &signInTerminals() const;
    void setSignInTerminals(QList<TerminalInfo> value);
    // ConnectionAgents: the API keys the daemon holds (fingerprints; none until read) and its
    // custom model provider.
    const std::optional<QSet<QString>> &keysOnServer() const;
    void setKeysOnServer(std::optional<QSet<QString>> value);
    const CustomProviderState &customProvider() const;
    void setCustomProvider(CustomProviderState value);
    // ConnectionPlatform: the daemon's self-update state ("update" notifications, "update.get").
    const std::optional<DaemonUpdate> &daemonUpdate() const;
    void setDaemonUpdate(std::optional<DaemonUpdate> value);
    bool daemonUpdateUnsupported() const;
    void setDaemonUpdateUnsupported(bool value);
    // Reads the daemon's self-update state ("update.get") while connected; never throws. A daemon
    // without the method marks the state unsupported; other failures, and answers that come after
    // `handle` was cancelled, change nothing.
    QCoro::Task<void> loadDaemonUpdate(TaskHandle handle = TaskHandle());
    // ConnectionChats: whether the daemon keeps chat openings; none until learnt on this link.
    const std::optional<bool> &openingsSupported() const;
    void setOpeningsSupported(std::optional<bool> value);

    // ---- Sessions ----
    const std::shared_ptr<SshSession> &ssh() const { return m_ssh; }
    // Assigning a different session forgets what was cached for the old one (the file browser,
    // whether the daemon can run here).
    void setSsh(std::shared_ptr<SshSession> session);
    // The SFTP browser of the live SSH session, kept for reuse by the remote files area.
    std::shared_ptr<FileBrowser> fileBrowser;
    const std::shared_ptr<DaemonSessionProtocol> &daemon() const { return m_daemon; }
    void setDaemon(std::shared_ptr<DaemonSessionProtocol> session) { m_daemon = std::move(session); }
    std::optional<bool> canRunDaemonHere;

    // ---- Plain fields ----
    QPointer<ConnectionApp> app;
    bool settingUp = false;
    // Set-up is replacing or removing the daemon: the end of its session is expected and leaves
    // the SSH link up (state noDaemon) instead of counting as a lost link.
    bool changingDaemon = false;
    // The daemon pushes changes of its lists: no refresh loop runs.
    bool watching = false;
    Duration refreshInterval = seconds(10);
    int users = 0;
    Date lastUsed;
    std::optional<Date> lastAuthFailure;
    std::optional<Date> lastAttempt;
    std::optional<Date> lastFrontRetry;
    int refusalsInARow = 0;
    int attempt = 0;
    std::optional<Date> attemptStarted;
    bool isPreview = false;
    Backoff backoff;
    std::optional<Date> connectedAt;
    double lastedLongEnough = 30.0;
    int lockedTries = 0;
    bool retryOnNetworkChange = false;
    int generation = 0;
    Duration aliveTimeout = seconds(5);
    // While linked, a keepalive goes to the server this often, and waits as long for its answer;
    // the link is lost after this many unanswered ones in a row.
    Duration keepaliveInterval = seconds(15);
    int keepalivesMissedAllowed = 3;
    Duration attemptDeadline = seconds(30);
    // How long closing an old SSH session may take after a failed probe.
    Duration closeTimeout = seconds(5);
    // How long a retried call waits for the connection to hear that its daemon line ended; the
    // news comes through the event loop, so this only bounds a line whose end never came through.
    Duration lossHeardTimeout = seconds(30);

    // Tasks. Cancelled handles are kept where the connection keeps them.
    std::optional<TaskHandle> eventTask;
    std::optional<TaskHandle> refreshTask;
    std::optional<TaskHandle> retryTask;
    std::optional<TaskHandle> keepaliveTask;
    std::shared_ptr<SharedTask> connectTask;
    std::shared_ptr<SharedTask> loginRetry;
    std::shared_ptr<SharedTask> aliveCheck;

    // ---- Event stream and notifications (ServerConnectionEvents.cpp) ----
    // Starts the event task of a daemon session over its stream (kept in eventTask).
    void startEvents(std::shared_ptr<EventStream> stream);
    // One message of the stream: a chat event, a new chat list, a notification or the end.
    void handle(const DaemonMessage &message);
    // Hands each notification's decoded parameters to the part that keeps the matter.
    void handleNotification(const QString &method, const QByteArray &params);
    // Sends the browser agent's answer ("browser.answer") as the agent wrote it.
    QCoro::Task<void> answerBrowserRequest(QJsonObject answer);

    // ---- Operations carried out by the collaborators, whose headers say what each does ----

    // DeviceRegistration. The approval key the daemon accepted; none until then.
    const std::optional<ApprovalKey> &approvalKey() const;
    QCoro::Task<void> reregisterDevice();
    QCoro::Task<void> registerPushIfChanged();

    // ConnectionChats: the chat list, the chat models and chat management. The connection as its
    // chat models see it is a child object that forwards to this connection and goes with it, so
    // that the models' weak pointers to it clear.
    SessionConnection *sessionConnection();
    SessionModel *model(const QString &sessionID);
    SessionModel *existingModel(const QString &sessionID) const;
    void replaceSession(const SessionInfo &chat);
    bool insertSession(const SessionInfo &chat);
    void adoptDraft(SessionModel *model);
    QCoro::Task<void> markUnread(QString sessionID);
    QCoro::Task<void> unarchive(QString sessionID);
    QCoro::Task<void> archive(QString sessionID);
    QCoro::Task<SessionInfo> forkSession(QString sessionID);
    QCoro::Task<void> deleteSession(QString sessionID);
    QCoro::Task<UsageSummary> usageSummary(std::optional<QString> from, std::optional<QString> to,
                                           std::optional<QString> sessionID);
    QCoro::Task<void> configure(QString sessionID, std::optional<QString> agent, std::optional<StringMap> keys,
                                std::optional<StringMap> config);

    // ConnectionAgents.
    QCoro::Task<QList<ConfigOption>> agentOptions(QString agent);
    QCoro::Task<void> updateAgent(QString agent, std::optional<QString> to = std::nullopt);
    QCoro::Task<void> refreshAgents();
    StringMap keys(const AgentInfo &agent) const;
    QCoro::Task<bool> checkAgentError(std::exception_ptr error, QString agent);
    QCoro::Task<void> getProvider();
    QCoro::Task<void> setProvider(QString baseUrl, std::optional<QString> key, QString name);
    QCoro::Task<void> clearProvider();
    QCoro::Task<std::optional<ProviderUsage>> providerUsage();

    // ConnectionSchedules.
    std::optional<ScheduleInfo> schedule(const QString &sessionID) const;
    QCoro::Task<ScheduleInfo> createRepeat(QString sessionID, QString prompt, ScheduleEvery every, bool goal);
    QCoro::Task<void> changeRepeat(ScheduleInfo repeat, QString prompt, ScheduleEvery every);
    QCoro::Task<void> saveSchedule(ScheduleParams params);

    // ConnectionTerminals. The connection as its terminal models see it is a child object that
    // forwards to this connection and goes with it.
    TerminalConnection *terminalConnection();
    QCoro::Task<TerminalInfo> createTerminal(int cols, int rows, std::optional<QString> cwd = std::nullopt,
                                             std::optional<QString> fromChat = std::nullopt);
    QCoro::Task<void> closeTerminal(QString terminalID);
    std::shared_ptr<TerminalModel> terminalModel(const QString &terminalID);
    std::shared_ptr<TerminalModel> signInTerminalModel(const TerminalInfo &info);
    void forgetSignInTerminal(const QString &terminalID);
    QCoro::Task<void> renameTerminal(QString terminalID, QString title);

    // ConnectionPlatform: worked out on every read from `hello`, `state` and the saved record,
    // whose changes (helloChanged, stateChanged) views follow.
    bool isWindowsWithoutAgents() const;
    bool aiOff() const;
    bool isWindows() const;
    bool canSandbox() const;
    bool sshHidden() const;
    bool supports(const QString &feature, const QString &since) const;
    bool lingerApplies() const;
    QCoro::Task<void> setSandbox(bool enabled);
    bool lingerOff() const;
    void setLingerOff(bool value);
    static QString lingerOffKey(const QUuid &serverID);

    // BrowserFollow ("browser.active"); never throws.
    QCoro::Task<void> reportBrowserActive(QString sessionID);

    // ServerShellOperations: over SSH rather than through the daemon.
    QCoro::Task<AdminFileRead> sudoReadFile(QString path, std::optional<QString> password);
    QCoro::Task<AdminFileRead> sudoListFolder(QString path, std::optional<QString> password);
    QCoro::Task<ServerAccounts> serverAccounts();
    QCoro::Task<AdminFileRead> sudoChown(QString path, QString ownerGroup, bool recursive, std::optional<QString> password);
    QCoro::Task<std::optional<quint64>> itemCount(QString path);
    // `fileBrowser` when kept, else one opened on the SSH session after connecting (without
    // force); throws the not-connected CoreError when that leaves no session.
    QCoro::Task<std::shared_ptr<FileBrowser>> openFileBrowser();
    QCoro::Task<AuthorizedKeyChange> useKey(ManagedKey key, std::shared_ptr<SshSession> over);
    QCoro::Task<DaemonUninstallReport> removeDaemon(bool keepHistory, bool removeAgents);
    QCoro::Task<DaemonRelease> updateDaemon(QString folder);

    // ---- Set-up (ServerConnectionSetup.cpp) ----
    // The server's platform, the daemon release carried for it (or why there is none) and the
    // plan for `agents`; needs the SSH session only. Refreshes lingerOff from the plan.
    QCoro::Task<SetupContext> setupContext(QStringList agents);
    // Runs the chosen steps (the daemon executable goes only with the "daemon" step), then drops
    // the link and reconnects, so that a fresh daemon session and hello follow. `settingUp` holds
    // meanwhile.
    QCoro::Task<QList<SetupStepResult>> runSetup(QStringList steps, QStringList agents, SetupContext context,
                                                 std::optional<QString> password);
    // Removes items set-up installed; the link is left as it is.
    QCoro::Task<QList<SetupStepResult>> removeSetupItems(QStringList items, std::optional<QString> password);
    // The removable items set-up installed, as a plan.
    QCoro::Task<SetupPlan> removalPlan();
    // Gives the daemon the chosen keys (variable name -> fingerprint) as the defaults of their
    // names in one request, then reads the lists again; nothing is sent for an empty choice or
    // when any chosen key or secret is gone from this device (ApiKeyMissing).
    QCoro::Task<void> sendSetupKeys(QHash<QString, QString> chosen, const ApiKeyLibrary &library);

Q_SIGNALS:
    void stateChanged();
    void loginChanged();
    void localNetworkBlockedChanged();
    void needsLoginChanged();
    void refusingNetworkChanged();
    void loginNoticeChanged();
    void keyOutcomeChanged();
    void tryingKeysChanged();
    void helloChanged();
    void sessionsChanged();
    void agentsChanged();
    void schedulesChanged();
    void supportsTerminalsChanged();
    void homeChanged();
    void restingChanged();
    void checkedAtChanged();
    void checkingLoginChanged();
    void reconnectingChanged();
    void identityChangedChanged();
    void quietFailureChanged();
    void waitingForUnlockChanged();
    void archivedChanged();
    void terminalsListChanged();
    void signInTerminalsChanged();
    void daemonUpdateChanged();
    void daemonUpdateUnsupportedChanged();
    void lingerOffChanged();
    void agentUpdatesChanged();
    void keysOnServerChanged();
    void customProviderChanged();
    void openingsSupportedChanged();
    void approvalKeyChanged();

private:
    // ---- Connecting (ServerConnectionConnect.cpp) ----
    QCoro::Task<void> attemptConnect(TaskHandle handle);
    QCoro::Task<void> connectAndOpen(Server server, int n);
    QCoro::Task<std::shared_ptr<SshSession>> relaySession(const Server &server);
    void startWatchdog(int n, Server server, TaskHandle attemptHandle);
    void startSideTasks(std::shared_ptr<SshSession> session, const Server &server);
    // After the daemon session of attempt `n` opened: reads the hello, starts the event task,
    // registers the device, reads the lists, declares the link connected, then brings chats and
    // terminals back in step. Throws the list refresh's error; false when a newer attempt took
    // over while the lists were read.
    QCoro::Task<bool> helloReceived(std::shared_ptr<EventStream> stream, int n);
    // When a link becomes ready: the server's openings are listed again (or the log says why not).
    void listOpeningsOnReady();
    void startRefreshLoop();

    // ---- Retrying (ServerConnectionRetry.cpp) ----
    QCoro::Task<void> retryLogin(TaskHandle handle);
    QCoro::Task<void> probeAlive();
    // The keepalives of a link that became ready (kept in keepaliveTask); a link that answers
    // them for lastedLongEnough has held, and the reconnect back-off starts over.
    void startKeepalives();
    void stopKeepalives();
    QCoro::Task<void> keepLinkAlive(TaskHandle handle, int linkGeneration);
    void stopRetryTask();
    // A retry task that connects with force after `delay`, unless cancelled.
    void startRetryTask(Duration delay);
    // Runs `body` as the shared task kept in `slot` (for others to join) until it ends.
    QCoro::Task<void> runShared(std::shared_ptr<SharedTask> ServerConnection::*slot, const char *what,
                                std::function<QCoro::Task<void>(TaskHandle)> body);
    // Waits, up to lossHeardTimeout, until the connection has taken in the end of its daemon line
    // `line` (made in link `linkGeneration`): the line's end reaches a call before it reaches the
    // connection, which hears it through the line's event stream. Returns at once when `line`
    // is still open or the connection has moved past it.
    QCoro::Task<void> lineLossHeard(int linkGeneration, std::shared_ptr<DaemonSessionProtocol> line, TaskHandle caller);
    // The body of `retrying`, for a call that keeps its own result.
    QCoro::Task<void> retryingAttempts(int attempts, std::function<void()> onRetry, std::function<QCoro::Task<void>()> call,
                                       TaskHandle caller);

    // The app clock's time.
    static Date now() { return Clock::current().now(); }
    // Logs (at debug level) that a wait of `what` ended early because its task was cancelled.
    static void logCancelledWait(const char *what);

    // ---- The request path and events (ServerConnection.cpp, ServerConnectionEvents.cpp) ----
    // Throws the connection-closed error without an SSH session or app model.
    void requireSideLink() const;
    // The body of the event task; holds the connection weakly.
    static QCoro::Task<void> runEvents(QPointer<ServerConnection> connection, std::shared_ptr<EventStream> stream,
                                       TaskHandle handle);
    QCoro::Task<void> serveBrowserRequest(QJsonValue requestID, QString chatID, QString op, QJsonObject args);

    State m_state;
    std::optional<Login> m_login;
    bool m_localNetworkBlocked = false;
    bool m_needsLogin = false;
    bool m_refusingNetwork = false;
    std::optional<DaemonHello> m_hello;
    std::optional<QString> m_home;
    bool m_resting = false;
    std::optional<Date> m_checkedAt;
    bool m_checkingLogin = false;
    bool m_reconnecting = false;
    bool m_identityChanged = false;
    bool m_quietFailure = false;
    bool m_waitingForUnlock = false;

    std::shared_ptr<SshSession> m_ssh;
    std::shared_ptr<DaemonSessionProtocol> m_daemon;

    std::unique_ptr<ConnectionChats> m_chats;
    std::unique_ptr<ConnectionTerminals> m_terminals;
    std::unique_ptr<ConnectionSchedules> m_schedules;
    std::unique_ptr<ConnectionAgents> m_agents;
    std::unique_ptr<ConnectionPlatform> m_platform;
    std::unique_ptr<ConnectionLogin> m_connectionLogin;
    std::unique_ptr<DeviceRegistration> m_devices;
    std::unique_ptr<BrowserFollow> m_browserFollow;
    std::unique_ptr<ServerShellOperations> m_shell;
};
