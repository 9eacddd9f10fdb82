#pragma once

// The live link to one saved server: the SSH login (through a relay when set), the daemon session
// on it, the lifecycle state and the reasons behind a failure, retries with back-off, alive checks
// and rest. One per saved server, kept by the app model; confined to the main thread.

#include "agents/AgentUpdate.h"
#include "core/Clock.h"
#include "core/Date.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "core/ssh/SshTypes.h"
#include "daemon/wire/AgentInfo.h"
#include "daemon/Backoff.h"
#include "daemon/ConnectionApp.h"
#include "daemon/wire/DaemonCoders.h"
#include "daemon/wire/DaemonHello.h"
#include "daemon/EventStream.h"
#include "daemon/wire/TerminalInfo.h"
#include "daemon/wire/Replies.h"        // NoResult
#include "daemon/wire/RequestParams.h"  // EmptyParams
#include "daemon/wire/SessionInfo.h"   // ConfigOption
#include "daemon/SharedTask.h"
#include "servers/KeyLoginOutcome.h"
#include "servers/ManagedKey.h"
#include "servers/Server.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <QHash>
#include <QJsonObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DaemonSessionProtocol;
class SessionConnection;
class SessionModel;
class SshSession;
struct UsageSummary;
class TerminalConnection;
class TerminalModel;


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
    using ConnectOperation =
        std::function<QCoro::Task<KeyLoginSuccess>(QList<ManagedKey> keys, std::optional<QString> password)>;

    ServerConnection(QUuid serverID, ConnectionApp *app, QObject *parent = nullptr);
    ~ServerConnection() override;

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

    // ---- Key login ----
    QCoro::Task<std::shared_ptr<SshSession>> logIn(ConnectOperation connect);
    void setTryingKeys(std::optional<TryingKeys> value);
    void clearTryingKeys();
    void forgetRefusedKeys(const QList<ManagedKey> &keys, bool includingEnclave);
    void showLoginNotice(const QString &text);
    static QString loginNoticeText(const ManagedKey &key, bool isDeviceKey);

    // ---- Failures and retry timing ----
    void connectFailed(const std::exception_ptr &error, const Server &server);
    static QString keysRefusedText(const QString &serverName, bool passwordOffered);
    void scheduleUnlockRetry();

    // ---- Disconnection and reconnection ----
    void disconnected(const QString &reason, bool probeFailed);
    void scheduleRetry(Duration after);
    QCoro::Task<void> retryRefused(RetryReason reason);
    QCoro::Task<void> networkChanged(bool reconnectIdle, bool evenIfRefused);
    bool loginRefused() const;
    QString errorText(const std::exception_ptr &error);

    // ---- Alive checks and rest ----
    QCoro::Task<void> checkAlive();
    QCoro::Task<bool> sshAnswers();
    QCoro::Task<void> refresh();
    void beginUse();
    void endUse();
    void rest();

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

    // One request on a side daemon session of the SSH session, opened for it and closed right
    // after, under the time limit `limit` (CallTimedOut). Fails at once with the connection-closed
    // error without an SSH session or app model.
    template <typename Reply, typename Params>
    QCoro::Task<Reply> sideCall(QString method, Params params, Duration limit)
    {
        if (!m_ssh || !app)
            throw CoreError::notConnected();
        const QByteArray encoded = daemonJSONEncoder.encode(params);
        const QString reply = co_await sideCallText(std::move(method), QString::fromUtf8(encoded), limit);
        co_return daemonJSONDecoder.decode<Reply>(reply);
    }
    QCoro::Task<QString> sideCallText(QString method, QString params, Duration limit);

    // ---- Status and utilities ----
    std::optional<QString> statusLine() const;
    // Replaces the listed chat with the same id; a chat that is not listed is not added.
    void replaceSession(const SessionInfo &chat);
    // Whether the login-linger setting applies to this host (not a Mac or Windows daemon).
    bool lingerApplies() const;

    // ---- The link becoming ready (the daemon's greeting accepted, or no daemon) ----
    void linkReady();
    // The daemon session of attempt `n` reported its end (from its listener).
    void daemonEnded(int n, const QString &reason);

    // ---- Observed fields ----
    const State &state() const { return m_state; }
    const std::optional<Login> &login() const { return m_login; }
    bool localNetworkBlocked() const { return m_localNetworkBlocked; }
    bool needsLogin() const { return m_needsLogin; }
    bool refusingNetwork() const { return m_refusingNetwork; }
    const std::optional<QString> &loginNotice() const { return m_loginNotice; }
    const std::optional<KeyLoginOutcome> &keyOutcome() const { return m_keyOutcome; }
    const std::optional<TryingKeys> &tryingKeys() const { return m_tryingKeys; }
    const std::optional<DaemonHello> &hello() const { return m_hello; }
    const QList<SessionInfo> &sessions() const { return m_sessions; }
    const QList<AgentInfo> &agents() const { return m_agents; }
    const QList<ScheduleInfo> &schedules() const { return m_schedules; }
    bool supportsTerminals() const { return m_supportsTerminals; }
    const std::optional<QString> &home() const { return m_home; }
    bool resting() const { return m_resting; }
    const std::optional<Date> &checkedAt() const { return m_checkedAt; }
    bool checkingLogin() const { return m_checkingLogin; }
    bool reconnecting() const { return m_reconnecting; }
    bool identityChanged() const { return m_identityChanged; }
    bool quietFailure() const { return m_quietFailure; }
    bool waitingForUnlock() const { return m_waitingForUnlock; }

    void setState(State value);
    void setLogin(std::optional<Login> value);
    void setLocalNetworkBlocked(bool value);
    void setNeedsLogin(bool value);
    void setRefusingNetwork(bool value);
    void setLoginNotice(std::optional<QString> value);
    void setKeyOutcome(std::optional<KeyLoginOutcome> value);
    void setHello(std::optional<DaemonHello> value);
    void setSessions(QList<SessionInfo> value);
    void setAgents(QList<AgentInfo> value);
    void setSchedules(QList<ScheduleInfo> value);
    void setSupportsTerminals(bool value);
    void setHome(std::optional<QString> value);
    void setResting(bool value);
    void setCheckedAt(std::optional<Date> value);
    void setCheckingLogin(bool value);
    void setReconnecting(bool value);
    void setIdentityChanged(bool value);
    void setQuietFailure(bool value);
    void setWaitingForUnlock(bool value);

    // ---- Sessions ----
    const std::shared_ptr<SshSession> &ssh() const { return m_ssh; }
    // Assigning a different session forgets what was cached for the old one.
    void setSsh(std::shared_ptr<SshSession> session);
    const std::shared_ptr<DaemonSessionProtocol> &daemon() const { return m_daemon; }
    void setDaemon(std::shared_ptr<DaemonSessionProtocol> session) { m_daemon = std::move(session); }
    std::optional<bool> canRunDaemonHere;

    // ---- Plain fields ----
    QPointer<ConnectionApp> app;
    Duration noticeLasts = seconds(20);
    bool passwordOffered = false;
    std::optional<QList<ManagedKey>> keysOverride;
    bool chatsListed = false;
    bool archiveListed = false;
    bool browserFollowRefused = false;
    bool settingUp = false;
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
    Duration attemptDeadline = seconds(30);
    // How long closing an old SSH session may take after a failed probe.
    Duration closeTimeout = seconds(5);

    // Tasks. Cancelled handles are kept where the connection keeps them.
    std::optional<TaskHandle> noticeTask;
    std::optional<TaskHandle> tryingTask;
    std::optional<TaskHandle> eventTask;
    std::optional<TaskHandle> refreshTask;
    std::optional<TaskHandle> retryTask;
    std::shared_ptr<SharedTask> connectTask;
    std::shared_ptr<SharedTask> loginRetry;
    std::shared_ptr<SharedTask> aliveCheck;

    // The text a relay chain that loops fails with.
    static QString relayLoopText(const QStringList &names);

    // ---- Event stream and notifications (ServerConnectionEvents.cpp, ServerConnectionNotifications.cpp) ----
    // Starts the event task of a daemon session over its stream (kept in eventTask).
    void startEvents(std::shared_ptr<EventStream> stream);
    // The body of the event task; holds the connection weakly.
    static QCoro::Task<void> runEvents(QPointer<ServerConnection> connection, std::shared_ptr<EventStream> stream,
                                       TaskHandle handle);
    void handle(const DaemonMessage &message);
    // Merges chats the daemon reports as changed ("sessions.changed") into the two chat lists and
    // the open models.
    void applySessionsChanged(const QList<SessionInfo> &list);
    void handleNotification(const QString &method, const QByteArray &params);
    void removeSessions(const QStringList &ids);
    void applyTerminals(const QList<TerminalInfo> &list);
    void markTerminalEnded(const QString &terminalID);
    void terminalsChanged();
    QCoro::Task<void> serveBrowserRequest(QJsonValue requestID, QString chatID, QString op, QJsonObject args);
    QCoro::Task<void> answerBrowserRequest(QJsonObject answer);

    // Lists of the daemon. Each setter notifies only on a change.
    const QList<SessionInfo> &archived() const { return m_archived; }
    const QList<TerminalInfo> &terminals() const { return m_terminals; }
    const QList<TerminalInfo> &signInTerminals() const { return m_signInTerminals; }
    const std::optional<QJsonObject> &daemonUpdate() const { return m_daemonUpdate; }
    // Writes the live chat list only when it differs (setSessions).
    void writeSessions(QList<SessionInfo> value);
    void setArchived(QList<SessionInfo> value);
    void setTerminals(QList<TerminalInfo> value);
    void setSignInTerminals(QList<TerminalInfo> value);
    void setDaemonUpdate(std::optional<QJsonObject> value);

    // ---- Start-up of a daemon link (ServerConnectionStartup.cpp) ----
    // After the daemon session of attempt `n` opened: reads the hello, starts the event task,
    // registers the device, reads the lists, declares the link connected, then brings chats and
    // terminals back in step. Throws the list refresh's error; false when a newer attempt took
    // over while the lists were read.
    QCoro::Task<bool> helloReceived(std::shared_ptr<EventStream> stream, int n);
    QCoro::Task<void> registerDevice();
    QCoro::Task<void> reregisterDevice();
    QCoro::Task<void> registerPushIfChanged();
    void rememberPushName();
    QCoro::Task<void> listTerminals();
    QCoro::Task<bool> listArchived();
    void rememberAI(bool enabled);
    // When a link becomes ready: the server's openings are listed again (or the log says why not).
    void listOpeningsOnReady();
    std::optional<ApprovalKey> approvalKey;
    std::optional<DevicePush> registeredPush;
    std::optional<bool> openingsSupported;

    // ---- Schedules and repeats (ServerConnectionSchedules.cpp) ----
    std::optional<ScheduleInfo> schedule(const QString &sessionID) const;
    QCoro::Task<ScheduleInfo> createRepeat(QString sessionID, QString prompt, ScheduleEvery every, bool goal);
    QCoro::Task<void> changeRepeat(ScheduleInfo repeat, QString prompt, ScheduleEvery every);
    // Saves the editor's schedule. Succeeds once the daemon saved it: a failed list refresh
    // afterwards is tried again in the background instead of reporting a saved schedule as failed.
    QCoro::Task<void> saveSchedule(ScheduleParams params);

    // ---- Retrying a call across reconnects ----
    // Runs `call` up to `attempts` times (below 2: once). After a time-out or a closed connection
    // it calls `onRetry`, waits n - 1 seconds before the n + 1st try (none before the second),
    // checks the link and connects again without force. Other errors, the last try's error and a
    // cancelled `caller` are thrown as they are.
    template <typename T>
    QCoro::Task<T> retrying(int attempts, std::function<void()> onRetry, std::function<QCoro::Task<T>()> call,
                            TaskHandle caller = {})
    {
        QPointer<ServerConnection> self(this);
        if (aliveCheck && !aliveCheck->isFinished()) {
            auto running = aliveCheck;
            co_await running->wait();
        }
        const int most = attempts >= 2 ? attempts : 1;
        for (int n = 1;; ++n) {
            std::exception_ptr failure;
            try {
                co_return co_await call();
            } catch (...) {
                failure = std::current_exception();
            }
            if (n == most || !retryableAcrossReconnects(failure) || caller.isCancelled() || !self)
                std::rethrow_exception(failure);
            if (onRetry)
                onRetry();
            if (n >= 2) {
                try {
                    co_await sleep(seconds(double(n - 1)), caller);
                } catch (const TaskCancelled &) {
                    // A cancelled caller only cuts the wait short: the link is still checked.
                    logCancelledWait("a retried call");
                }
            }
            if (!self)
                std::rethrow_exception(failure);
            co_await checkAlive();
            if (!self)
                std::rethrow_exception(failure);
            co_await connect(false);
            if (!self)
                std::rethrow_exception(failure);
        }
    }
    // A time-out or a closed connection: worth another try after reconnecting.
    static bool retryableAcrossReconnects(const std::exception_ptr &error);

    // ---- Chat management (ServerConnectionChats.cpp) ----
    // Changes a chat's agent, keys and settings; daemons without "session.configure" get the
    // older single-purpose requests.
    QCoro::Task<void> configure(QString sessionID, std::optional<QString> agent, std::optional<StringMap> keys,
                                std::optional<StringMap> config);

    // Open chat models by chat id, and terminal models by terminal id. The connection owns its
    // chat models (they are its children): one stays until the daemon reports its chat removed or
    // the chat is deleted, and goes with the connection.
    QHash<QString, QPointer<SessionModel>> models;
    QHash<QString, std::shared_ptr<TerminalModel>> terminalModels;
    // The sign-in terminal shown to the person, kept even when the list no longer names it.
    std::optional<QString> shownSignIn;

    // ---- Server platform and settings (ServerConnectionPlatform.cpp) ----
    // Worked out on every read from `hello`, `state` and the saved record, whose changes
    // (helloChanged, stateChanged) views follow.
    // Known only from the record to be Windows, with no Windows daemon carried in the app.
    bool isWindowsWithoutAgents() const;
    bool aiOff() const;
    bool isWindows() const;
    // Whether the server's AI section offers the agent sandbox switch.
    bool canSandbox() const;
    // Whether the daemon hides SSH keys from agents.
    bool sshHidden() const;
    // Turns the agent sandbox on or off ("sandbox.set"); the reply's status goes into the hello.
    QCoro::Task<void> setSandbox(bool enabled);
    // The user turned lingering off for this server: a flag in the app's defaults, false when
    // missing. Setting false removes the key.
    bool lingerOff() const;
    void setLingerOff(bool value);
    static QString lingerOffKey(const QUuid &serverID);

    // ---- Agent options and updates (ServerConnectionAgents.cpp) ----
    struct CachedOptions {
        QList<ConfigOption> options;
        Date at;
    };
    // An agent's options are read again once they are this old.
    static constexpr double optionsLifetime = 3600.0;
    // Per agent id, the options last read and when.
    QHash<QString, CachedOptions> optionsCache;
    // The agent's configurable options, from the cache while it is fresh.
    QCoro::Task<QList<ConfigOption>> agentOptions(QString agent);
    // Per agent id, the state of an update started from here.
    const QHash<QString, AgentUpdate> &agentUpdates() const { return m_agentUpdates; }
    void setAgentUpdates(QHash<QString, AgentUpdate> value);
    // Updates the agent program (to `to` when given); never throws, the outcome goes into
    // agentUpdates. A call while one from here runs for the agent does nothing.
    QCoro::Task<void> updateAgent(QString agent, std::optional<QString> to = std::nullopt);
    // Reads the agent list again while connected; a failure or a null reply changes nothing.
    QCoro::Task<void> refreshAgents();
    // The provider keys a chat sends for an agent signed in with a plan: the provider its plan
    // stands in for, mapped to "plan:" + plan id, when the server's choices pick the plan (the
    // "claude" plan also when nothing was chosen for its providers); else empty.
    StringMap keys(const AgentInfo &agent) const;

    // ---- Browser follow state (ServerConnectionBrowser.cpp) ----
    // The hello's feature test: its features list decides when it has one, else the daemon's
    // version against `since`; false without a hello.
    bool supports(const QString &feature, const QString &since) const;
    // Tells the daemon which chat the person has in front of them ("browser.active"): only to
    // daemons that follow, waiting at most browserReportLimit; never throws.
    QCoro::Task<void> reportBrowserActive(QString sessionID);
    Duration browserReportLimit = seconds(2);

    // ---- SSH-side operations (ServerConnectionSsh.cpp) ----
    // Each uses the SSH session, connecting first (without force) when there is none, and throws
    // the connection-closed error when that brings none. The password goes to sudo on standard
    // input and never into a log or an error text.
    QCoro::Task<AdminFileRead> sudoReadFile(QString path, std::optional<QString> password);
    QCoro::Task<AdminFileRead> sudoListFolder(QString path, std::optional<QString> password);
    // The server's users and groups.
    QCoro::Task<ServerAccounts> serverAccounts();
    // Installs the key through `over` (a session the caller opened), makes it the server's login
    // method unless it is this device's own key, and logs in again.
    QCoro::Task<AuthorizedKeyChange> useKey(ManagedKey key, std::shared_ptr<SshSession> over);
    // Removes the daemon; on success AI is remembered off and the link is made again, without a
    // daemon.
    QCoro::Task<DaemonUninstallReport> removeDaemon(bool keepHistory, bool removeAgents);
    Duration sudoReadLimit = seconds(60);
    Duration sudoListLimit = seconds(60);
    Duration accountsLimit = seconds(20);

    // ---- Unlock (ServerConnectionUnlock.cpp) ----
    // This device was unlocked: a login that waits for it connects again at once.
    QCoro::Task<void> macUnlocked();

    // ---- Chat list, chat models and chat management (ServerConnectionChatList.cpp) ----
    // The connection as its chat models see it: a child object that forwards to this connection
    // and goes with it, so that the models' weak pointers to it clear.
    SessionConnection *sessionConnection();
    // The chat's model: the one kept in `models`, else a new one for a chat listed in `sessions`
    // or `archived`, kept from then on and attached at once (without waiting). None for a chat
    // in neither list.
    SessionModel *model(const QString &sessionID);
    // The model kept for the chat; never makes one.
    SessionModel *existingModel(const QString &sessionID) const;
    // Marks the chat unread on the daemon; an open model keeps it unread at its last seq.
    QCoro::Task<void> markUnread(QString sessionID);
    QCoro::Task<void> unarchive(QString sessionID);
    QCoro::Task<void> archive(QString sessionID);
    // Forks the chat; returns the new chat.
    QCoro::Task<SessionInfo> forkSession(QString sessionID);
    // Deletes the chat for good; its model goes, and the browser access saved for it.
    QCoro::Task<void> deleteSession(QString sessionID);
    // The daemon's usage rows for a day range and/or one chat, under `usageDeadline`.
    QCoro::Task<UsageSummary> usageSummary(std::optional<QString> from, std::optional<QString> to,
                                           std::optional<QString> sessionID);
    Duration usageDeadline = seconds(20);
    // Lists a chat the daemon just made at the front, unless it is listed; true when inserted.
    bool insertSession(const SessionInfo &chat);
    // A draft became a live chat: the connection keeps (and owns) the model under its new id.
    // The caller gives up its ownership of the model.
    void adoptDraft(SessionModel *model);
    // Forgets the chat's model and deletes it (once control is back in the event loop).
    void dropModel(const QString &sessionID);
    // Every chat model is no longer attached (the link ended or rests).
    void detachModels();
    // Attaches every chat model again, one after another (after each hello).
    QCoro::Task<void> attachModels();
    // Whether a failed request for `agent` failed for the agent's missing sign-in or key. Never throws.
    QCoro::Task<bool> checkAgentError(std::exception_ptr error, QString agent);
    // ---- Terminal requests (ServerConnectionTerminals.cpp) ----
    // The connection as its terminal models see it: a child object that forwards to this
    // connection and goes with it.
    TerminalConnection *terminalConnection();
    // A new terminal: kept by the daemon ("terminal.create") when it keeps terminals, else a shell
    // on the SSH session ("ssh-" id, titled "Terminal", "Terminal 2", ..., in the home folder).
    // `fromChat` goes to the daemon only when it reads as a UUID (in lower case).
    QCoro::Task<TerminalInfo> createTerminal(int cols, int rows, std::optional<QString> cwd = std::nullopt,
                                             std::optional<QString> fromChat = std::nullopt);
    // Closes a terminal and takes it off the list: an SSH shell here (nothing is sent), a daemon
    // terminal with "terminal.close" (a failure is thrown and it stays listed).
    QCoro::Task<void> closeTerminal(QString terminalID);
    // The terminal's model, made for a listed (or sign-in) terminal on first use; none otherwise.
    std::shared_ptr<TerminalModel> terminalModel(const QString &terminalID);
    // The model of an agent's sign-in terminal, which becomes the one shown.
    std::shared_ptr<TerminalModel> signInTerminalModel(const TerminalInfo &info);
    // The sign-in screen let go of the terminal: its model goes unless the daemon still lists it.
    void forgetSignInTerminal(const QString &terminalID);
    // Renames a terminal: an SSH shell here ("Terminal" for an empty title), a daemon terminal
    // with "terminal.rename" (a failure is thrown and nothing changes).
    QCoro::Task<void> renameTerminal(QString terminalID, QString title);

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
    void lingerOffChanged();
    void agentUpdatesChanged();

private:
    void setTryingKeysValue(std::optional<TryingKeys> value);
    QCoro::Task<void> attemptConnect(TaskHandle handle);
    QCoro::Task<void> connectAndOpen(Server server, int n);
    QCoro::Task<std::shared_ptr<SshSession>> relaySession(const Server &server);
    void startWatchdog(int n, Server server, TaskHandle attemptHandle);
    void startSideTasks(std::shared_ptr<SshSession> session, const Server &server);
    QCoro::Task<void> retryLogin(TaskHandle handle);
    QCoro::Task<void> probeAlive();
    void startRefreshLoop();
    void stopRetryTask();
    // A retry task that connects with force after `delay`, unless cancelled.
    void startRetryTask(Duration delay);
    // Runs `body` as the shared task kept in `slot` (for others to join) until it ends.
    QCoro::Task<void> runShared(std::shared_ptr<SharedTask> ServerConnection::*slot, const char *what,
                                std::function<QCoro::Task<void>(TaskHandle)> body);
    static Date now() { return Clock::current().now(); }
    // Logs (at debug level) that a wait of `what` ended early because its task was cancelled.
    static void logCancelledWait(const char *what);

    State m_state;
    std::optional<Login> m_login;
    bool m_localNetworkBlocked = false;
    bool m_needsLogin = false;
    bool m_refusingNetwork = false;
    std::optional<QString> m_loginNotice;
    std::optional<KeyLoginOutcome> m_keyOutcome;
    std::optional<TryingKeys> m_tryingKeys;
    std::optional<DaemonHello> m_hello;
    QList<SessionInfo> m_sessions;
    QList<AgentInfo> m_agents;
    QList<ScheduleInfo> m_schedules;
    bool m_supportsTerminals = false;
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
    SessionConnection *m_sessionConnection = nullptr; // a child; made on first use
    TerminalConnection *m_terminalConnection = nullptr; // a child; made on first use

    QList<SessionInfo> m_archived;
    QList<TerminalInfo> m_terminals;
    QList<TerminalInfo> m_signInTerminals;
    std::optional<QJsonObject> m_daemonUpdate;
    QHash<QString, AgentUpdate> m_agentUpdates;
    // The SSH session to use, connecting first when there is none.
    QCoro::Task<std::shared_ptr<SshSession>> liveSsh();
};
