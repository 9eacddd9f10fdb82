// Connect failures, retry timing, disconnection and reconnection, retrying a call across
// reconnects, alive checks and keepalives, rest and the device's unlock.

#include "connection/ServerConnection.h"

#include "core/Async.h"
#include "core/ConnectionLoss.h"
#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "core/ssh/SshSession.h"
#include "core/vault/KeyringState.h"
#include "core/vault/SecretStore.h"
#include "connection/ConnectionApp.h"
#include "connection/ConnectionChats.h"
#include "connection/ConnectionLogin.h"
#include "connection/ConnectionRules.h"
#include "connection/SharedTask.h"
#include "servers/ConnectionErrors.h"
#include "servers/LoginCheck.h"

namespace {
// Finds out an exception's type by throwing it again: the result points to it if it is an E or
// derived from E, and is null otherwise. `error` must hold an exception, since rethrowing an empty
// pointer is undefined, and the caller must keep it for as long as the result is used.
template <typename E>
const E *errorAs(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        // The exception object outlives this frame: `error` keeps it alive.
        return &e;
    } catch (...) {
        return nullptr;
    }
}

bool isCoreError(const std::exception_ptr &error, CoreError::Kind kind)
{
    const auto *e = errorAs<CoreError>(error);
    return e && e->kind() == kind;
}
} // namespace

// ---- Connect failures ----

QString ServerConnection::keysRefusedText(const QString &serverName, bool passwordOffered)
{
    return serverName + tr(" didn't accept any of this computer's keys")
        + (passwordOffered ? tr(" or the saved password.") : QStringLiteral("."));
}

QString ServerConnection::keyringWaitText()
{
    // With no keyring running there is nothing to unlock, so the text asks for one to be installed
    // instead of telling the user to wait.
    if (KeyringState::shared().status() == KeyringState::Status::absent)
        return tr("No keyring is running, so this computer's keys can't be read. Install one, such as GNOME Keyring "
                  "(the gnome-keyring package), then log out and back in.");
    return tr("Waiting for the keyring to be unlocked.");
}

// Turns a failed attempt into a state, a text and a retry rule. The special cases come first and
// each returns: a locked keyring gets its own timer, while a refused login, a refusing server, a
// changed host key and a relay loop plan no timed retry. What is left reaches scheduleRetry() at
// the end.
void ServerConnection::connectFailed(const std::exception_ptr &error, const Server &record)
{
    const QString &name = record.name;
    const QString &host = record.host;
    const bool privateHost = isPrivateHost(host);
    // A refused connection names the address and port tried, unless a relay stood between.
    const std::optional<quint16> directPort = record.viaID ? std::nullopt : std::optional<quint16>(record.port);

    // These flags describe the latest failure only. They are cleared before the cases so that each
    // case sets just its own and nothing of an earlier failure stays on show.
    retryOnNetworkChange = false;
    setQuietFailure(false);
    setWaitingForUnlock(false);
    setIdentityChanged(false);
    setRefusingNetwork(false);

    qCInfo(lcConnections, "connecting to %s failed: %s", qUtf8Printable(name), qUtf8Printable(::errorText(error)));

    // The keys couldn't be read, so the server hasn't refused anything: needsLogin and
    // lastAuthFailure stay untouched, and loginRefused() doesn't become true because of this.
    if (DeviceLock::refused(error)) {
        setReconnecting(false);
        setWaitingForUnlock(true);
        setState(State::failed(keyringWaitText()));
        scheduleUnlockRetry();
        return;
    }
    if (isCoreError(error, CoreError::Kind::authenticationFailed)) {
        setNeedsLogin(true);
        // Makes loginRefused() true while there is no link. networkChanged() then leaves the
        // server alone unless told otherwise, and retryRefused() may try again after a pause.
        lastAuthFailure = now();
        setReconnecting(false);
        setState(State::failed(keysRefusedText(name, m_connectionLogin->passwordOffered)));
        stopRetryTask();
        return;
    }
    const auto *core = errorAs<CoreError>(error);
    // The server closed the connection before its greeting: it takes no new connections from here
    // for now. Only a login of ours it refused before makes that a refusal after failed logins.
    if (core && core->kind() == CoreError::Kind::connectionFailed
        && core->connectionKind() == CoreError::ConnectionKind::turnedAway) {
        setReconnecting(false);
        setRefusingNetwork(true);
        // The count goes into refusedLoginPause(), from which retryLogin() takes its wait before
        // the next attempt.
        ++refusalsInARow;
        // sshd sends this text when too many connections are waiting to log in at once. That is
        // load and not a ban, so the failed-logins message isn't used even if a login was refused
        // earlier.
        const bool busy = core->detail().startsWith(QLatin1String("Exceeded MaxStartups"), Qt::CaseInsensitive);
        setState(State::failed(lastAuthFailure && !busy
                                   ? name + tr(" is refusing connections from this network for now (too many failed logins).")
                                   : describeConnectionError(error, name, host, directPort, record.system)));
        stopRetryTask();
        return;
    }
    if (core && core->kind() == CoreError::Kind::hostKeyChanged) {
        setReconnecting(false);
        // A private address can belong to a different machine on each network, so another key
        // there most likely means another network: the failure is quiet and tried again when the
        // network changes. For other hosts the changed identity is flagged. Neither case plans a
        // timed retry.
        if (privateHost) {
            setState(State::failed(tr("Something else answers at ") + host + tr(" on this network, so Vantle didn't log in.")));
            setQuietFailure(true);
            retryOnNetworkChange = true;
        } else {
            setState(State::failed(describeConnectionError(error, name, host, directPort, record.system)));
            setIdentityChanged(true);
        }
        return;
    }
    // A relay chain that loops fails the same way every time: it waits for the servers to change.
    if (const auto *loop = errorAs<RelayLoop>(error)) {
        setReconnecting(false);
        setLocalNetworkBlocked(false);
        setState(State::failed(loop->message()));
        stopRetryTask();
        return;
    }

    Duration delay;
    if (isConnectionLost(error)) {
        setLocalNetworkBlocked(isLocalHostName(host) && core && core->kind() == CoreError::Kind::connectionFailed
                               && core->connectionKind() == CoreError::ConnectionKind::networkUnreachable);
        // A refused connection was answered: the address is reachable from here, and nothing
        // listens on the port (always so for this computer's own addresses).
        const bool refused = core && core->kind() == CoreError::Kind::connectionFailed
            && core->connectionKind() == CoreError::ConnectionKind::connectionRefused;
        // A failure of the handshake or of a relay on the way is no sign of another network.
        const bool other = core && core->kind() == CoreError::Kind::connectionFailed
            && core->connectionKind() == CoreError::ConnectionKind::otherFailure;
        // The private-address hint only fits when nothing answered. A server that refused the port
        // was reached, and a broken handshake or relay says nothing about the network, so both get
        // the ordinary description.
        if (privateHost && !refused && !other) {
            setState(State::failed(tr("Not reachable from this network: ") + host + tr(" is a private address. ")
                                   + tr("If it's behind a VPN or tunnel, turn that on.")));
            setQuietFailure(true);
        } else {
            setState(State::failed(describeConnectionError(error, name, host, directPort, record.system)));
        }
        // The flag also lets networkChanged() reconnect at once, without waiting for the delay
        // below.
        setReconnecting(true);
        delay = backoff.next();
    } else {
        setLocalNetworkBlocked(false);
        setReconnecting(false);
        setState(State::failed(describeConnectionError(error, name, host, directPort, record.system)));
        // The delay is worked out from the count before it is raised, so a first failure with no
        // attempts behind it asks for attempt 0 and the next one for attempt 1. The count is the
        // backoff's own, so a backoff reset starts this series over too.
        delay = ConnectionRules::otherFailureDelay(backoff.attempts);
        ++backoff.attempts;
    }
    scheduleRetry(delay);
}

// Plans the next look at the keyring. The delay follows lockedTries and not the connection
// backoff, so waiting for an unlock doesn't lengthen later reconnect delays. While retries are
// paused the old timer is stopped, none is started and the try isn't counted.
void ServerConnection::scheduleUnlockRetry()
{
    stopRetryTask();
    if (!app || app->retriesPaused())
        return;
    const Duration delay = ConnectionRules::unlockRetryDelay(lockedTries);
    ++lockedTries;
    startRetryTask(delay);
}

// Cancelling only signals the task. It ends at its own check after the sleep, so dropping the
// handle here is enough and no one waits for it.
void ServerConnection::stopRetryTask()
{
    if (retryTask)
        retryTask->cancel();
    retryTask.reset();
}

// Doesn't stop an earlier retry itself: both callers run stopRetryTask() first, because replacing
// the handle alone would leave the old timer running and lead to two reconnects.
void ServerConnection::startRetryTask(Duration delay)
{
    QPointer<ServerConnection> self(this);
    retryTask = startTask("reconnect", [self, delay](TaskHandle handle) -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            co_await sleep(delay, handle);
        } catch (const TaskCancelled &) {
            // Checked right below: a cancelled retry does not connect.
            logCancelledWait("a reconnect");
        }
        if (handle.isCancelled() || !self)
            co_return;
        // The handle is dropped before connecting. If the attempt fails, connectFailed() calls
        // stopRetryTask(), which would otherwise cancel the very task that is running the attempt.
        self->retryTask.reset();
        co_await self->connect(true);
    });
}

// Runs `body` as a task others can join: while it runs, the member named by `slot` holds it, and
// callers that find it there wait for it instead of starting a second one. Checking the slot first
// is the caller's job.
QCoro::Task<void> ServerConnection::runShared(std::shared_ptr<SharedTask> ServerConnection::*slot, const char *what,
                                              std::function<QCoro::Task<void>(TaskHandle)> body)
{
    QPointer<ServerConnection> self(this);
    auto task = SharedTask::start(what, std::move(body));
    // A body that finished without ever waiting isn't stored, so no one finds an ended task in the
    // slot.
    if (!task->isFinished())
        this->*slot = task;
    co_await task->wait();
    // The slot is only emptied if it still holds this task. Another may have been put there during
    // the wait, and clearing that one would let a duplicate start beside it.
    if (self && this->*slot == task)
        (this->*slot).reset();
}

// ---- Disconnection and reconnection ----

bool ServerConnection::loginRefused() const
{
    // A link that is up overrides an earlier refusal, even if the time of that refusal is still
    // recorded.
    return !m_state.isLinked() && lastAuthFailure.has_value();
}

QString ServerConnection::errorText(const std::exception_ptr &error)
{
    // Asking for the text has a side effect: a refused login is recorded here as well, so
    // loginRefused() holds afterwards if there is no link.
    if (isCoreError(error, CoreError::Kind::authenticationFailed))
        lastAuthFailure = now();
    const auto record = server();
    return describeConnectionError(error, record ? std::optional<QString>(record->name) : std::nullopt);
}

// Takes the link down in a fixed order: its tasks are stopped, the sessions taken out of the
// members, the chats and terminals let go, and only then the new state and the retry are set. With
// probeFailed no retry is planned here, and the caller must connect itself, as probeAlive() and
// keepLinkAlive() do.
void ServerConnection::disconnected(const QString &reason, bool probeFailed)
{
    stopKeepalives();
    if (eventTask)
        eventTask->cancel();
    if (refreshTask)
        refreshTask->cancel();

    auto oldSsh = m_ssh;
    // The old sessions are kept in locals for the closing task at the end. m_daemon must be empty
    // before setState() below, because lineLossHeard() waits for a state change and then checks
    // that this line has been dropped.
    auto oldDaemon = std::exchange(m_daemon, nullptr);
    setSsh(nullptr);
    m_chats->detachModels();
    endTerminals();

    if (app) {
        const auto record = server();
        app->serverDisconnected(serverID, record ? record->name : tr("the server"));
    }
    setState(State::failed(reason));
    // Only a link that lasted long enough clears the backoff. One that drops soon after each
    // connect keeps its count, so it isn't retried at the first delay every time.
    if (connectedAt && now().secondsSince(*connectedAt) >= lastedLongEnough)
        backoff.reset();
    connectedAt.reset();
    setReconnecting(true);

    if (!probeFailed) {
        scheduleRetry(backoff.next());
        return;
    }
    const Duration limit = closeTimeout;
    // Closing a link that no longer answers could wait for long, so it runs aside under a time
    // limit while the caller reconnects. The task holds the two sessions and not the connection.
    startTask("closing a dead link", [oldSsh, oldDaemon, limit](TaskHandle) -> QCoro::Task<void> {
        if (oldDaemon)
            oldDaemon->close();
        if (!oldSsh)
            co_return;
        try {
            co_await withDeadline(limit, oldSsh->close());
        } catch (...) {
            // The session is dropped either way; its worker ends with it.
            qCInfo(lcConnections, "closing a dead link's SSH session failed: %s",
                   qUtf8Printable(::errorText(std::current_exception())));
        }
    });
}

// Replaces a planned retry, so at most one is waiting. While retries are paused the old one is
// still stopped, but no new one starts.
void ServerConnection::scheduleRetry(Duration after)
{
    stopRetryTask();
    if (!app || app->retriesPaused())
        return;
    startRetryTask(after);
}

QCoro::Task<void> ServerConnection::retryRefused(RetryReason reason)
{
    if (isPreview || m_resting || !(loginRefused() || m_refusingNetwork))
        co_return;
    // Wakes are let through at most once in 60 seconds, measured from the last one let through.
    // With wakes at 0, 40 and 70 seconds the first and third go on; the second is ignored and
    // doesn't move the time. Other reasons aren't held back.
    if (reason == RetryReason::wake) {
        if (lastFrontRetry && now().secondsSince(*lastFrontRetry) < 60)
            co_return;
        lastFrontRetry = now();
    }
    // A retry under way is joined, so several callers together cause one login attempt and not one
    // each.
    if (loginRetry) {
        auto running = loginRetry;
        co_await running->wait();
        co_return;
    }
    QPointer<ServerConnection> self(this);
    const std::function<QCoro::Task<void>(TaskHandle)> body = [self](TaskHandle handle) -> QCoro::Task<void> {
        if (self)
            co_await self->retryLogin(handle);
    };
    co_await runShared(&ServerConnection::loginRetry, "retrying a refused login", body);
}

QCoro::Task<void> ServerConnection::retryLogin(TaskHandle handle)
{
    QPointer<ServerConnection> self(this);
    if (lastAttempt) {
        const Duration wanted = ConnectionRules::refusedLoginPause(m_refusingNetwork, refusalsInARow);
        // The pause counts from the last attempt, not from this call: with a pause of 30 seconds
        // and an attempt 12 seconds ago, 18 are left. If it has already passed, the login is tried
        // at once.
        const Duration left = wanted - seconds(now().secondsSince(*lastAttempt));
        if (left > Duration(0)) {
            try {
                co_await sleep(left, handle);
            } catch (const TaskCancelled &) {
                // Only the connection going away stops the retry (checked below).
                logCancelledWait("a refused login's retry");
            }
            if (!self)
                co_return;
        }
    }
    // Checked again because the sleep can be long: by now another route may have connected or
    // begun an attempt, and a second login isn't wanted then.
    if ((loginRefused() || m_refusingNetwork) && !m_state.is(State::Kind::connecting)) {
        setCheckingLogin(true);
        co_await connect(true);
        if (self)
            setCheckingLogin(false);
    }
}

QCoro::Task<void> ServerConnection::networkChanged(bool reconnectIdle, bool evenIfRefused)
{
    // Another network doesn't make refused keys valid, so a refused login is left alone unless the
    // caller insists.
    if (isPreview || m_resting || (loginRefused() && !evenIfRefused))
        co_return;
    // The delays were earned on the old network, so the new one starts from the beginning.
    backoff.reset();
    QPointer<ServerConnection> self(this);
    switch (m_state.kind) {
    case State::Kind::connecting:
        // An attempt older than 15 seconds probably hangs on the old network and is replaced. One
        // begun 10 seconds ago is left to finish.
        if (attemptStarted && now().secondsSince(*attemptStarted) > 15) {
            dropAttempt(attempt);
            setState(State::idle());
            co_await connect(true);
        }
        break;
    case State::Kind::connected:
    case State::Kind::noDaemon: {
        const int before = generation;
        co_await checkAlive();
        // The lists are read again only if the same link came through the check. A changed
        // generation means it was replaced during the wait, and without a daemon there is nothing
        // to ask.
        if (self && m_state.is(State::Kind::connected) && generation == before) {
            try {
                co_await refresh();
            } catch (...) {
                // The lists stay as they were until the next refresh.
                qCInfo(lcConnections, "reading the lists after a network change failed: %s",
                       qUtf8Printable(::errorText(std::current_exception())));
            }
        }
        break;
    }
    case State::Kind::idle:
    case State::Kind::failed:
        // Tries again only where there is a reason to: a retry was already due, the failure may
        // have come from the network or the keyring, or the caller wants idle servers connected
        // too. A failure such as a changed identity on a public host sets none of these flags and
        // stays as it is.
        if (m_refusingNetwork || m_reconnecting || reconnectIdle || retryOnNetworkChange || m_waitingForUnlock)
            co_await connect(true);
        break;
    }
}

// ---- Alive checks and rest ----

QCoro::Task<void> ServerConnection::checkAlive()
{
    // Callers that come while a check runs wait for its result, so the server gets one probe at a
    // time.
    if (aliveCheck) {
        auto running = aliveCheck;
        co_await running->wait();
        co_return;
    }
    if (!m_state.isLinked() || settingUp)
        co_return;
    QPointer<ServerConnection> self(this);
    const std::function<QCoro::Task<void>(TaskHandle)> body = [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->probeAlive();
    };
    co_await runShared(&ServerConnection::aliveCheck, "alive check", body);
}

QCoro::Task<void> ServerConnection::probeAlive()
{
    QPointer<ServerConnection> self(this);
    const int before = generation;
    const bool answers = co_await sshAnswers();
    // The answer is about the link that was up when the probe began. If the generation has moved
    // on meanwhile, acting on it would tear down the new link.
    if (!self || answers || generation != before || !m_state.isLinked())
        co_return;
    const auto record = server();
    // Passing true closes the old session aside and plans no timer, so the connect below is what
    // brings the link back.
    disconnected((record ? record->name : tr("The server")) + tr(" stopped answering."), true);
    co_await connect(false);
}

void ServerConnection::startKeepalives()
{
    stopKeepalives();
    if (isPreview)
        return;
    QPointer<ServerConnection> self(this);
    // Ties the loop to this one link: once the generation changes it ends by itself, even if it
    // wasn't cancelled.
    const int linkGeneration = generation;
    keepaliveTask = startTask("keepalives", [self, linkGeneration](TaskHandle handle) -> QCoro::Task<void> {
        if (self)
            co_await self->keepLinkAlive(handle, linkGeneration);
    });
}

void ServerConnection::stopKeepalives()
{
    if (keepaliveTask)
        keepaliveTask->cancel();
    keepaliveTask.reset();
}

QCoro::Task<void> ServerConnection::keepLinkAlive(TaskHandle handle, int linkGeneration)
{
    QPointer<ServerConnection> self(this);
    // Asked again after each wait, since the connection may be gone, the task cancelled or the
    // link replaced by then. `self` comes first because the later parts read members of the
    // connection.
    const auto current = [&] { return self && !handle.isCancelled() && generation == linkGeneration && m_state.isLinked(); };
    int missed = 0;
    while (current()) {
        // After an unanswered one the next goes at once: a stalled link is lost after
        // keepalivesMissedAllowed intervals.
        if (missed == 0) {
            try {
                co_await sleep(keepaliveInterval, handle);
            } catch (const TaskCancelled &) {
                co_return; // the link went or was taken down
            }
            if (!current())
                co_return;
        }
        // Holds a share of the session during the call, because disconnected() can clear m_ssh
        // while the keepalive waits.
        const std::shared_ptr<SshSession> session = m_ssh;
        if (!session)
            co_return;
        bool answered = false;
        bool lost = false;
        try {
            co_await withDeadline(keepaliveInterval, session->keepAlive(), handle);
            answered = true;
        } catch (const CallTimedOut &) {
            // Unanswered: counted below.
        } catch (const TaskCancelled &) {
            co_return;
        } catch (...) {
            // A lost connection ends the link right away, without waiting for the count of missed
            // ones.
            lost = isConnectionLost(std::current_exception());
            // Any other failure is still an answer from the server.
            answered = !lost;
        }
        if (!current())
            co_return;
        // Only misses in a row count. With three allowed and an interval of 20 seconds, a first
        // keepalive sent at 20 times out at 40, the next two at 60 and 80, and the link is given
        // up then. One answer in between sets the count back to 0.
        missed = answered ? 0 : missed + 1;
        if (answered && connectedAt && now().secondsSince(*connectedAt) >= lastedLongEnough)
            backoff.reset();
        if (lost || missed >= keepalivesMissedAllowed) {
            qCInfo(lcConnections, "the link stopped answering its keepalives");
            const auto record = server();
            // disconnected() also cancels the task this loop runs in. The connect that follows
            // isn't given the handle, so it goes ahead all the same.
            disconnected((record ? record->name : tr("The server")) + tr(" stopped answering."), true);
            co_await connect(false);
            co_return;
        }
    }
}

// Runs a command that does nothing and asks only whether the server reacted. An error that doesn't
// count as a lost connection is an answer too: a server that can't run the command is still there.
QCoro::Task<bool> ServerConnection::sshAnswers()
{
    auto session = m_ssh;
    if (!session)
        co_return false;
    try {
        co_await withDeadline(aliveTimeout, session->run(QStringLiteral("true")));
        co_return true;
    } catch (...) {
        co_return !isConnectionLost(std::current_exception());
    }
}

void ServerConnection::beginUse()
{
    // Calls are counted and must be paired with endUse(). A resting link is woken in a task of its
    // own, so the caller gets control back before the link is up.
    ++users;
    lastUsed = now();
    if (!m_resting)
        return;
    QPointer<ServerConnection> self(this);
    startTask("waking a resting link", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->connect(false);
    });
}

void ServerConnection::endUse()
{
    // Held at zero, so that an extra endUse() can't push the count negative and hide the next
    // user.
    users = std::max(0, users - 1);
    lastUsed = now();
}

void ServerConnection::rest()
{
    // Takes down a working link on purpose, so no failure is shown and no retry planned here. The
    // user count isn't looked at, which leaves the caller to decide when the link is idle. The
    // resting flag keeps networkChanged() and retryRefused() away until beginUse() connects again.
    if (isPreview || !m_state.isLinked())
        return;
    m_chats->detachModels();
    reset();
    setResting(true);
    setCheckedAt(now());
}

QCoro::Task<void> ServerConnection::macUnlocked()
{
    // Only acts when the keyring was what stopped the last attempt. The count goes back to zero so
    // that a keyring locked again is looked at from the first delay on.
    if (!m_waitingForUnlock || isPreview)
        co_return;
    lockedTries = 0;
    co_await connect(true);
}

// ---- Retrying a call across reconnects ----

bool ServerConnection::retryableAcrossReconnects(const std::exception_ptr &error)
{
    // Only a call that timed out or found no connection is worth repeating; other errors go to the
    // caller at once. A timed-out call may still have reached the daemon, so what is retried must
    // bear being run twice.
    try {
        std::rethrow_exception(error);
    } catch (const CallTimedOut &) {
        return true;
    } catch (const CoreError &e) {
        return e.kind() == CoreError::Kind::notConnected;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> ServerConnection::lineLossHeard(int linkGeneration, std::shared_ptr<DaemonSessionProtocol> line,
                                                  TaskHandle caller)
{
    // Either sign will do: a new generation, or m_daemon no longer being the line the call used.
    const auto movedOn = [this, linkGeneration, line] { return generation != linkGeneration || m_daemon != line; };
    // Returns at once if there was no line, if it is still open, or if its end has already been
    // taken in. A call that merely timed out on a healthy line therefore isn't held up here.
    if (!line || line->isOpen() || movedOn())
        co_return;
    QPointer<ServerConnection> self(this);
    Promise<void> heard;
    // The connection takes in a line's end in one step that drops the line and changes the state;
    // the call goes on from the event loop, once that step is done.
    const QMetaObject::Connection watch = QObject::connect(
        this, &ServerConnection::stateChanged, this,
        [heard, movedOn] {
            // Other state changes reach this too, so the promise is only kept once the line has
            // really been dropped.
            if (movedOn())
                heard.fulfil();
        },
        Qt::QueuedConnection);
    // The watch holds the only share left while waiting: a connection that goes breaks the promise.
    const std::function<QCoro::Task<void>()> waiting = [heard = std::move(heard)]() mutable -> QCoro::Task<void> {
        co_await std::move(heard);
    };
    try {
        // The wait has a limit so that a missed signal can't hold the call forever. After it the
        // caller goes on to check the link anyway.
        co_await withDeadline(lossHeardTimeout, waiting, caller);
    } catch (const CallTimedOut &) {
        qCWarning(lcConnections, "the end of the daemon line didn't reach the connection in time");
    } catch (...) {
        // Cancelled, or the connection went: the caller's loop checks which.
        logCancelledWait("the end of a daemon line");
    }
    // If the connection is gone, Qt has already removed the watch along with it.
    if (self)
        QObject::disconnect(watch);
}

// Runs `call` until it succeeds, its tries are used up or it fails in a way not worth repeating.
// Between tries it lets the loss of the old line be taken in, checks the link and connects, in
// that order. A final failure reaches the caller as the exception of the last try.
QCoro::Task<void> ServerConnection::retryingAttempts(int attempts, std::function<void()> onRetry,
                                                     std::function<QCoro::Task<void>()> call, TaskHandle caller)
{
    QPointer<ServerConnection> self(this);
    // A check under way may be about to take the link down, so its result is awaited before the
    // first try goes out.
    if (aliveCheck && !aliveCheck->isFinished()) {
        auto running = aliveCheck;
        co_await running->wait();
    }
    // Zero, one or a negative number all mean a single try.
    const int most = attempts >= 2 ? attempts : 1;
    for (int n = 1;; ++n) {
        // Both are noted before the call, so that lineLossHeard() can tell whether the line this
        // try used has been replaced since.
        const int linkGeneration = generation;
        const std::shared_ptr<DaemonSessionProtocol> line = m_daemon;
        std::exception_ptr failure;
        try {
            co_await call();
            co_return;
        } catch (...) {
            // Kept in a variable because co_await isn't allowed inside a catch block, and the
            // steps below need to wait.
            failure = std::current_exception();
        }
        if (n == most || !retryableAcrossReconnects(failure) || caller.isCancelled() || !self)
            std::rethrow_exception(failure);
        // Comes before the pause and the reconnect, so the caller can show the retry while it is
        // waiting. It runs at most one time fewer than there are tries.
        if (onRetry)
            onRetry();
        if (n >= 2) {
            try {
                // The first retry goes without a pause. After the second failure it waits 1 second
                // and after the third 2, so four tries pause for 3 seconds in all.
                co_await sleep(seconds(double(n - 1)), caller);
            } catch (const TaskCancelled &) {
                // A cancelled caller only cuts the wait short: the link is still checked.
                logCancelledWait("a retried call");
            }
        }
        // With the connection gone, the call's own failure is thrown, because a plain return would
        // look like success.
        if (!self)
            std::rethrow_exception(failure);
        // Until the connection has heard that the line ended, it still holds it: the link would
        // answer the check below, and the next try would go out on the ended line and fail at once.
        co_await lineLossHeard(linkGeneration, line, caller);
        if (!self)
            std::rethrow_exception(failure);
        co_await checkAlive();
        if (!self)
            std::rethrow_exception(failure);
        // checkAlive() does nothing when the link is already down, so connecting is asked for
        // separately before the next try.
        co_await connect(false);
        if (!self)
            std::rethrow_exception(failure);
    }
}
