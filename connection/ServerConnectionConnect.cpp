// Connecting: logging in (through a relay when set), learning the home folder, opening the daemon
// session; then the start-up after its greeting, and reading the daemon's lists.

#include "connection/ServerConnection.h"

#include "core/AppInfo.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "core/ssh/SshSession.h"
#include "core/vault/SecretStore.h"
#include "connection/BrowserFollow.h"
#include "connection/ConnectionAgents.h"
#include "connection/ConnectionApp.h"
#include "connection/ConnectionChats.h"
#include "connection/ConnectionLogin.h"
#include "connection/ConnectionPlatform.h"
#include "connection/ConnectionRules.h"
#include "connection/ConnectionSchedules.h"
#include "connection/ConnectionServices.h"
#include "connection/ConnectionTerminals.h"
#include "connection/DeviceRegistration.h"
#include "connection/EventStream.h"
#include "connection/SharedTask.h"
#include "connection/wire/Replies.h"
#include "connection/wire/RequestParams.h"
#include "servers/KeyLogin.h"
#include "servers/ServerSystem.h"

#include <QRegularExpression>

namespace {
// An attempt that is no longer the current one gives up with this; it is never reported.
struct Superseded {};

// The remote shell expands $HOME; the quotes keep a path with spaces whole, and printf %s adds no
// line break.
const QString homeCommand = QStringLiteral("printf %s \"$HOME\"");
const QString windowsHomeCommand = QStringLiteral(
    "powershell -NoProfile -NonInteractive -Command \"[Environment]::GetFolderPath('UserProfile')\"");

// The task's lambda holds the shared pointer, so the session lives until close() finishes and a
// caller can throw straight after this call. Null is accepted and does nothing.
void closeInBackground(std::shared_ptr<SshSession> session)
{
    if (!session)
        return;
    startTask("closing an unused SSH session", [session](TaskHandle) -> QCoro::Task<void> { co_await session->close(); });
}
} // namespace

// Starts an attempt, or joins the one already running. Whatever the outcome it returns normally
// from its own checks, so a caller reads the result from the state.
QCoro::Task<void> ServerConnection::connect(bool force)
{
    if (isPreview || m_state.isLinked())
        co_return;
    // After a refused login or a refusing network an unforced call stops here, unless an attempt
    // is running: that one is still waited for below.
    if (!force && (loginRefused() || m_refusingNetwork) && !connectTask)
        co_return;
    // Checked before setResting(false), because reportLocked stays silent for a resting
    // connection.
    if (app && app->deviceLocked()) {
        reportLocked();
        co_return;
    }
    setResting(false);
    lastUsed = now();

    QPointer<ServerConnection> self(this);
    if (connectTask) {
        // The local copy keeps the task alive while it is awaited, even if the member is cleared
        // or replaced meanwhile.
        auto running = connectTask;
        co_await running->wait();
        // The awaited attempt may have connected, ended without a daemon or deleted this object. A
        // fresh attempt follows only from idle.
        if (!self || !m_state.is(State::Kind::idle) || isPreview)
            co_return;
    }

    stopRetryTask();
    const std::function<QCoro::Task<void>(TaskHandle)> body = [self](TaskHandle handle) -> QCoro::Task<void> {
        if (self)
            co_await self->attemptConnect(handle);
    };
    co_await runShared(&ServerConnection::connectTask, "connecting", body);
}

QCoro::Task<void> ServerConnection::reconnectNow()
{
    if (isPreview || m_state.isLinked())
        co_return;
    backoff.reset();
    stopRetryTask();
    // An attempt 20 seconds old is dropped, and the state goes back to idle, which connect() asks
    // for after waiting on a task. One 10 seconds old is left to run, and connect() joins it.
    if (m_state.is(State::Kind::connecting) && attemptStarted && now().secondsSince(*attemptStarted) > 15) {
        dropAttempt(attempt);
        setState(State::idle());
    }
    co_await connect(true);
}

// Reports the locked device along the same path as a failed connection. It holds back while an
// attempt runs, the connection rests, or an earlier refusal stands, so none of those is replaced
// by the lock message.
void ServerConnection::reportLocked()
{
    if (connectTask || m_resting || loginRefused() || m_refusingNetwork || !app)
        return;
    const auto record = server();
    if (!record)
        return;
    connectFailed(std::make_exception_ptr(VaultError::unavailable()), *record);
}

// Runs one numbered attempt and is the single place where its exceptions end. Success leaves the
// state that connectAndOpen set; a failure clears what the attempt stored before it is reported.
QCoro::Task<void> ServerConnection::attemptConnect(TaskHandle)
{
    QPointer<ServerConnection> self(this);
    const auto record = server();
    if (!app || !record)
        co_return;
    // The number is the attempt's ticket, compared with the member after suspensions. If attempt 3
    // is waiting when 4 begins, 3 finds the mismatch, throws Superseded and leaves 4's session
    // alone.
    const int n = ++attempt;
    lastAttempt = attemptStarted = now();
    setState(State::connecting());
    // Both flags describe lists read over the previous link, so they fall before the new one is
    // opened.
    m_chats->chatsListed = m_chats->archiveListed = false;
    m_browserFollow->newLink();

    TaskHandle watchdog;
    startWatchdog(n, *record, watchdog);

    std::exception_ptr failure;
    try {
        co_await connectAndOpen(*record, n);
    } catch (const Superseded &) {
        qCDebug(lcConnections, "connect attempt %d gave way to a newer one", n);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cancelled before the failure is handled, so the deadline can't report the same attempt a
    // second time. The handle is a local, usable even if this object is gone.
    watchdog.cancel();
    // A stale attempt must not reach this block: the session and daemon held here could already
    // belong to its successor.
    if (failure && self && attempt == n) {
        setSsh(nullptr);
        m_daemon.reset();
        setLogin(std::nullopt);
        connectFailed(failure, *record);
    }
}

// Fails attempt n if it is still connecting at the deadline. The record is taken by value because
// the message and the report need it long after the caller's copy may have changed.
void ServerConnection::startWatchdog(int n, Server record, TaskHandle handle)
{
    QPointer<ServerConnection> self(this);
    const Duration limit = attemptDeadline;
    // Runs under the attempt's own handle, so that the attempt ending cancels it.
    auto body = [self, n, record, limit, handle]() -> QCoro::Task<void> {
        try {
            co_await sleep(limit, handle);
        } catch (const TaskCancelled &) {
            co_return; // the attempt ended in time
        }
        if (handle.isCancelled() || !self)
            co_return;
        // The state is tested as well as the number: once helloReceived has set connected, or no
        // daemon was found, the remaining start-up steps may run past the deadline.
        if (self->attempt != n || !self->m_state.is(State::Kind::connecting))
            co_return;
        // Dropped first, so that the late attempt is no longer current when its failure is
        // reported.
        self->dropAttempt(n);
        const auto text =
            tr("%1 didn't finish connecting in %2 seconds").arg(record.name).arg(qint64(toSeconds(self->attemptDeadline)));
        self->connectFailed(std::make_exception_ptr(CoreError::connectionFailed(CoreError::ConnectionKind::timedOut, text)),
                            record);
    };
    // The task's own handle is ignored; the sleep listens to the attempt's handle instead.
    startTask("connect watchdog", [body](TaskHandle) { return body(); });
}

// Gives the session to tunnel through, or null for a direct login. A server naming itself as its
// relay counts as direct.
QCoro::Task<std::shared_ptr<SshSession>> ServerConnection::relaySession(const Server &record)
{
    if (!record.viaID || *record.viaID == serverID || !app)
        co_return std::shared_ptr<SshSession>{};
    QPointer<ConnectionApp> model = app;
    // Looked for before the relay is connected: with A through B and B through A, each login would
    // need the other's first. The lookup yields nothing for a direct or removed server, which ends
    // the chain.
    const QList<QUuid> loop = ConnectionRules::relayLoop(serverID, [model](const QUuid &id) -> std::optional<QUuid> {
        const auto s = model ? model->server(id) : std::nullopt;
        return s ? s->viaID : std::nullopt;
    });
    if (!loop.isEmpty()) {
        QStringList names;
        for (const auto &id : loop) {
            const auto s = model->server(id);
            names << (s ? s->name : tr("a removed server"));
        }
        throw RelayLoop(relayLoopText(names));
    }
    co_return co_await model->connect(*record.viaID);
}

// Joins the names in order: "A" and "B" read as "A → B".
QString ServerConnection::relayLoopText(const QStringList &names)
{
    return tr("The relays of these servers lead in a circle (%1), so Vantle can't connect. "
              "Reach one of them directly or through another server.")
        .arg(names.join(QStringLiteral(" → ")));
}

// Takes the link from relay to greeting, each step needing the one before. The record is a copy,
// since the coroutine outlives many suspensions. After them it checks that this object exists and
// that n is current, and throws Superseded otherwise.
QCoro::Task<void> ServerConnection::connectAndOpen(Server record, int n)
{
    QPointer<ServerConnection> self(this);
    QPointer<ConnectionApp> model = app;
    // Made before the daemon session, which needs the listener at opening; reading from the stream
    // begins later, in helloReceived.
    auto stream = std::make_shared<EventStream>();
    auto listener = std::make_shared<EventSink>(stream);

    auto via = co_await relaySession(record);
    if (!self || attempt != n)
        throw Superseded();

    // Built apart from the co_await: g++ 12 destroys a lambda made inside a co_await expression twice.
    const ConnectOperation operation = [model, record, via](QList<ManagedKey> keys, std::optional<QString> password) {
        if (!model)
            throw CoreError::notConnected();
        return model->logInWithKeys(std::move(keys), std::move(password), record, via);
    };
    auto session = co_await m_connectionLogin->logIn(operation);
    if (!self || attempt != n) {
        // Nothing else holds this session yet, so it is closed here. From setSsh on,
        // attemptConnect's failure path lets go of it.
        closeInBackground(session);
        throw Superseded();
    }
    // A completed login disproves both earlier findings, so they are withdrawn before the rest of
    // the start-up.
    setNeedsLogin(false);
    setLocalNetworkBlocked(false);
    setSsh(session);
    startSideTasks(session, record);

    // A daemon that Set Up installed but that isn't running (no user service here, or the
    // server restarted) is started on the way. It is looked for while the home folder is read:
    // the two commands share their round trips.
    auto daemonLookup = session->startDaemon();
    const auto folder = co_await homeFolder(session);
    if (!self)
        throw Superseded();
    // Stored before the attempt is compared: the folder describes the server, not the attempt, and
    // is still useful when a newer attempt has taken over.
    setHome(folder);
    if (attempt != n)
        throw Superseded();

    const auto daemonPath = co_await std::move(daemonLookup);
    if (!self || attempt != n)
        throw Superseded();
    // A usable end, not a failure: the SSH session stays, terminals are marked unsupported, and
    // the normal return keeps attemptConnect from reporting anything.
    if (!daemonPath) {
        setState(State::noDaemon());
        m_terminals->setSupportsTerminals(false);
        linkReady();
        co_return;
    }

    const QString client = QStringLiteral("Vantle macOS ") + AppInfo::shortVersion();
    QStringList features;
    // "terminal_text": terminal output that is text comes as a JSON string, not a third longer
    // as Base64. "links_paged": the messages waiting on the links are listed a page at a time
    // without their texts, each text fetched by itself, so no answer grows with what waits.
    features << QStringLiteral("browser") << QStringLiteral("terminal_text") << QStringLiteral("links_paged");
    auto daemonSession = co_await session->openDaemonSession(client, features, listener);
    if (!self || attempt != n) {
        // Not yet stored in m_daemon, so it has to be closed by hand.
        if (daemonSession)
            daemonSession->close();
        throw Superseded();
    }
    m_daemon = daemonSession;
    // False means that this object went away or the attempt was replaced, and becomes the same
    // silent ending as elsewhere.
    if (!co_await helloReceived(stream, n))
        throw Superseded();
}

// Starts two lookups that the attempt doesn't wait for. Each holds the session itself and checks
// after its reply that this object and the app still exist.
void ServerConnection::startSideTasks(std::shared_ptr<SshSession> session, const Server &record)
{
    QPointer<ServerConnection> self(this);
    startTask("learning the server's system", [self, session](TaskHandle) -> QCoro::Task<void> {
        const ServerIdentity identity = co_await session->describeSystem();
        if (!self || !self->app)
            co_return;
        // Read again after the wait, so that saving changes the system alone and keeps edits made
        // to the record meanwhile.
        auto current = self->server();
        if (!current)
            co_return;
        const ServerSystem system = ServerSystem::fromIdentity(identity);
        if (current->system != system) {
            current->system = system;
            self->app->saveServer(*current);
        }
    });
    const QString user = record.user;
    startTask("listing authorized keys", [self, session, user](TaskHandle) -> QCoro::Task<void> {
        const auto lines = co_await session->authorizedKeys();
        QStringList fingerprints;
        for (const auto &line : lines)
            if (line.fingerprint)
                fingerprints << *line.fingerprint;
        if (!self || !self->app)
            co_return;
        const auto current = self->server();
        // If the record changed from user "ann" to "bob" during the read, the keys belong to ann's
        // account and are dropped.
        if (!current || current->user != user)
            co_return;
        self->app->recordAuthorizedKeys(self->serverID, user, fingerprints);
    });
}

QCoro::Task<std::optional<QString>> ServerConnection::homeFolder(std::shared_ptr<SshSession> session)
{
    // A server that answers neither command has no home folder the app knows of.
    try {
        const auto result = co_await session->run(homeCommand);
        const QString text = QString::fromUtf8(result.stdOut).trimmed();
        // Only an absolute path counts. A shell that leaves $HOME unexpanded prints text without
        // the leading slash, and the Windows command is tried next.
        if (result.exitStatus == 0 && text.startsWith(QLatin1Char('/')))
            co_return text;
    } catch (...) {
        qCDebug(lcConnections, "reading $HOME failed: %s", qUtf8Printable(::errorText(std::current_exception())));
    }
    try {
        const auto result = co_await session->run(windowsHomeCommand);
        // The exit status isn't consulted; windowsHome judges the text by its form.
        co_return windowsHome(QString::fromUtf8(result.stdOut));
    } catch (...) {
        qCDebug(lcConnections, "reading the Windows profile folder failed: %s",
                qUtf8Printable(::errorText(std::current_exception())));
    }
    co_return std::nullopt;
}

// Takes the first non-empty line, trims spaces and tabs, and requires a drive. From "\r\n
// C:\Users\ann \r\n" comes "C:\Users\ann"; "C:" alone passes too, while "C:ann" and "\\host\ann"
// give nothing.
std::optional<QString> ServerConnection::windowsHome(const QString &output)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    const QStringList lines = output.split(lineBreaks, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    QString first = lines.first();
    qsizetype start = 0, end = first.size();
    // Both loops stop where start meets end, so a line of blanks becomes empty and fails the drive
    // test.
    while (start < end && (first[start] == QLatin1Char(' ') || first[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (first[end - 1] == QLatin1Char(' ') || first[end - 1] == QLatin1Char('\t')))
        --end;
    first = first.mid(start, end - start);
    if (!drive.match(first).hasMatch())
        return std::nullopt;
    return first;
}

// ---- Start-up after the greeting ----

QCoro::Task<bool> ServerConnection::helloReceived(std::shared_ptr<EventStream> stream, int n)
{
    // Order matters here: the hello's facts first, then events, device registration and lists, and
    // only then the connected state. False stops the attempt; after connected is set each return
    // is true.
    QPointer<ServerConnection> self(this);
    if (m_daemon) {
        std::optional<DaemonHello> read;
        try {
            read = daemonJSONDecoder.decode<DaemonHello>(m_daemon->hello());
        } catch (...) {
            // Without a hello the link works with what every daemon can do.
            qCWarning(lcDaemon, "the daemon's greeting couldn't be read: %s",
                      qUtf8Printable(::errorText(std::current_exception())));
        }
        // Also set when nothing could be read, so that a hello from the previous link doesn't
        // linger.
        setHello(read);
    }
    if (m_hello && m_hello->ai && m_hello->ai->enabled && m_platform->aiOffPending()) {
        // AI was turned off here while the daemon could not be told: it is told now, before its
        // hello could turn AI back on in the record.
        co_await m_platform->applyPendingAIOff();
        if (!self)
            co_return false;
    } else if (m_hello && m_hello->ai) {
        // Reached when no switch-off is waiting or the daemon already reports AI off. In the
        // latter case the pending mark has served its purpose and is cleared.
        m_platform->rememberAI(m_hello->ai->enabled);
        if (!m_hello->ai->enabled)
            m_platform->setAIOffPending(false);
    }
    // The daemon's own answer replaces the folder read over SSH; a missing or empty one leaves
    // that in place.
    if (m_hello && m_hello->host.home && !m_hello->host.home->isEmpty())
        setHome(*m_hello->host.home);
    if (m_hello)
        m_platform->rememberSystem(*m_hello);
    m_devices->rememberPushName();
    // Every open chat is attached again below, from the last event it applied; until then its
    // live events are left to that attach's replay.
    m_chats->expectReattach();
    // Started ahead of refresh(), so changes that happen while the lists are being read can be
    // received as well.
    startEvents(stream);

    co_await m_devices->registerDevice();
    if (!self)
        co_return false;
    // An exception from the session or agent list passes through here and fails the whole attempt.
    co_await refresh();
    if (!self)
        co_return false;
    const bool complete = co_await m_chats->listArchived();
    if (!self || attempt != n)
        co_return false;
    if (auto *services = app ? app->services() : nullptr)
        services->noteSessions(sessions() + archived(), serverID, complete);
    // Set before linkReady, since listing the openings requires the connected state. It also puts
    // the steps below out of the watchdog's reach.
    setState(State::connected());
    linkReady();
    co_await m_devices->registerPushIfChanged();
    if (!self)
        co_return true;

    if (app)
        co_await app->syncApiKeys(serverID);
    if (!self)
        co_return true;
    co_await m_chats->attachModels();
    if (!self)
        co_return true;
    co_await m_terminals->listTerminals();
    if (!self)
        co_return true;
    // refresh() has just set this flag. A daemon that watches all three lists makes polling
    // needless, so a loop left from before is stopped.
    if (watching) {
        if (refreshTask)
            refreshTask->cancel();
    } else {
        startRefreshLoop();
    }
    // The task gets its own pointer and id, so it doesn't depend on this connection staying alive.
    QPointer<ConnectionApp> model = app;
    const QUuid id = serverID;
    startTask("telling the relay a server is ready", [model, id](TaskHandle) -> QCoro::Task<void> {
        if (auto *services = model ? model->services() : nullptr)
            co_await services->relayServerReady(id);
    });
    co_return true;
}

void ServerConnection::listOpeningsOnReady()
{
    // Whether the daemon keeps openings is learnt again on every link.
    setOpeningsSupported(std::nullopt);
    auto *services = app ? app->services() : nullptr;
    // A link without a daemon is ready too, but its state is noDaemon, so it falls through to the
    // log line.
    if (m_state.is(State::Kind::connected) && services) {
        services->listOpenings(serverID);
        return;
    }
    const auto record = server();
    qCInfo(lcOpenings, "openings: not listed on %s (no daemon)",
           qPrintable(record ? record->name : QStringLiteral("The server")));
}

// ---- The daemon's lists ----

QCoro::Task<void> ServerConnection::refresh()
{
    QPointer<ServerConnection> self(this);
    // Asks the daemon to watch each list; whether it agreed is read from the replies.
    const Watch watch{true};

    // The three lists are asked for at once, in this order, and taken in the same order as they
    // come: one round trip of the link for all three.
    auto sessionsAsked = send(QStringLiteral("sessions.list"), watch);
    auto agentsAsked = request<AgentList>(QStringLiteral("agents.available"), watch);
    auto schedulesAsked = request<ScheduleList>(QStringLiteral("schedules.list"), watch);
    const QString text = co_await std::move(sessionsAsked);
    if (!self)
        co_return;
    const SessionList listed = daemonJSONDecoder.decode<SessionList>(text);

    // Applied before the agents are awaited, so the sessions stay up to date even if that reply
    // fails.
    m_chats->takeListed(listed.sessions);

    const AgentList agents = co_await std::move(agentsAsked);
    if (!self)
        co_return;
    m_agents->setAgents(agents.agents);

    std::optional<ScheduleList> schedules;
    // Schedules are optional: a failure here is logged, whereas one in the other two lists ends
    // the refresh.
    try {
        schedules = co_await std::move(schedulesAsked);
    } catch (const std::exception &e) {
        qCInfo(lcConnections, "listing schedules failed: %s", e.what());
    }
    if (!self)
        co_return;
    // A failed request empties the shown schedules instead of keeping the previous ones.
    m_schedules->setSchedules(schedules ? schedules->schedules : QList<ScheduleInfo>{});
    // All three must confirm, and a missing answer counts as no. With sessions and agents watched
    // but the schedules request failed, the result is false and polling goes on.
    watching = listed.watching.value_or(false) && agents.watching.value_or(false) && schedules
        && schedules->watching.value_or(false);
}

void ServerConnection::startRefreshLoop()
{
    // The old loop is cancelled first, so two loops don't poll side by side.
    if (refreshTask)
        refreshTask->cancel();
    QPointer<ServerConnection> self(this);
    refreshTask = startTask("refreshing the lists", [self](TaskHandle handle) -> QCoro::Task<void> {
        while (self && !handle.isCancelled()) {
            try {
                // Sleeps before asking, because helloReceived has just refreshed the lists.
                co_await sleep(self->refreshInterval, handle);
            } catch (const TaskCancelled &) {
                co_return; // the link ended, or the daemon watches now
            }
            if (!self || handle.isCancelled())
                co_return;
            // Caught inside the loop, so one failed round doesn't end the polling.
            try {
                co_await self->refresh();
            } catch (...) {
                // The next round tries again; a lost link shows in the alive checks.
                qCInfo(lcConnections, "refreshing the lists failed: %s", qUtf8Printable(::errorText(std::current_exception())));
            }
        }
    });
}
