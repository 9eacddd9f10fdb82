/*
 * Runs one device-code sign-in as a chain of coroutines on a replaceable task. Starting, retrying
 * and coming back to the front all go through setStep, which cancels the current task and launches
 * run. That may first ask the daemon for an outcome, then hands over to ask, which fetches a code
 * and waits for the approval. A signed-in reply ends in finish; errors go to fail, which either
 * queues another step or shows the failure. The coroutines are static and hold a QPointer, so they
 * can find out after a wait that the object is gone or their handle was cancelled.
 */
#include "chat/screens/DeviceCodeSignIn.h"

#include "chat/screens/AgentSwitchKeys.h"
#include "chat/screens/PlanSignInServer.h"
#include "core/ConnectionLoss.h"
#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "servers/ConnectionErrors.h"

#include <cmath>

namespace {

// An exception_ptr can only be examined by rethrowing it, so the error is thrown and caught on the
// spot. Anything that isn't a CoreError counts as some other failure. The pointer must hold an
// exception, because rethrowing a null one is undefined.
bool notConnected(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        return e.kind() == CoreError::Kind::notConnected;
    } catch (...) {
        return false;
    }
}

} // namespace

DeviceCodeSignIn::DeviceCodeSignIn(PlanSignInRequest request, std::shared_ptr<PlanSignInServer> server, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_server(std::move(server))
{}

DeviceCodeSignIn::~DeviceCodeSignIn()
{
    m_task.cancel();
}

QString DeviceCodeSignIn::phaseName() const
{
    switch (m_phase) {
    case Phase::starting:
        return QStringLiteral("starting");
    case Phase::waiting:
        return QStringLiteral("waiting");
    case Phase::signedIn:
        return QStringLiteral("signedIn");
    case Phase::failed:
        return QStringLiteral("failed");
    }
    return QString();
}

QString DeviceCodeSignIn::serverName() const
{
    const auto name = m_server ? m_server->serverName() : std::nullopt;
    return name ? *name : tr("this server");
}

QString DeviceCodeSignIn::title() const
{
    return tr("Sign in to ") + AgentSwitchKeys::planLabel(m_request.plan) + tr(" for ") + m_request.agent.name;
}

QString DeviceCodeSignIn::startingText() const
{
    if (m_reconnecting)
        return tr("Reconnecting to ") + serverName() + QStringLiteral("…");
    return tr("Asking ") + m_request.agent.name + tr(" on ") + serverName() + tr(" for a sign-in code…");
}

QString DeviceCodeSignIn::codeAccessibleName() const
{
    // A code such as "AB12" becomes "A B 1 2", which a screen reader spells out instead of reading
    // as a word.
    QStringList characters;
    for (const QChar c : m_code)
        characters.append(QString(c));
    return tr("Code ") + characters.join(u' ');
}

bool DeviceCodeSignIn::expired() const
{
    // Rounds down just as expiryText does, so flag and text flip together: with 0.9 seconds left
    // both already say expired.
    return std::floor(m_expiry.secondsSince(Clock::current().now())) < 1;
}

QString DeviceCodeSignIn::expiryText() const
{
    const double left = std::floor(m_expiry.secondsSince(Clock::current().now()));
    if (left < 1)
        return tr("This code has expired");
    // With 65.9 seconds left the floor gives 65, shown as "1:05"; the seconds are padded to two
    // digits, the minutes are not.
    const auto whole = qint64(left);
    return tr("Expires in ") + QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString DeviceCodeSignIn::signedInText() const
{
    return m_request.agent.name + tr(" is signed in with your ") + m_request.plan.name;
}

QString DeviceCodeSignIn::footer() const
{
    return tr("This signs in ") + m_request.agent.name + tr(" on ") + serverName() + tr(". Vantle never sees your ")
        + AgentSwitchKeys::planLabel(m_request.plan)
        + tr(" login. If OpenAI says device codes aren't allowed, turn on device code sign-in in ChatGPT → Settings → "
             "Security, then try again.");
}

QString DeviceCodeSignIn::closeTitle() const
{
    return m_phase == Phase::signedIn ? tr("Done") : tr("Cancel");
}

void DeviceCodeSignIn::start()
{
    // setStep raises m_running and nothing lowers it, so a second call does nothing and can't
    // restart a sign-in under way.
    if (!m_running)
        setStep(Step{true, m_step.n});
}

void DeviceCodeSignIn::tryAgain()
{
    // The false makes run skip the outcome check and go straight to asking for a code.
    if (m_phase == Phase::failed)
        setStep(Step{false, m_step.n + 1});
}

void DeviceCodeSignIn::becameActive()
{
    // The approval may have come while the app was in the background. A new step with the check
    // set drops the running wait and asks the daemon afresh; the other phases have no code
    // awaiting approval.
    if (m_phase == Phase::waiting)
        setStep(Step{true, m_step.n + 1});
}

void DeviceCodeSignIn::close()
{
    if (m_phase == Phase::waiting && m_server)
        m_server->cancelLogin(m_request.agent.id);
    m_task.cancel();
    Q_EMIT dismissRequested();
}

void DeviceCodeSignIn::setStep(Step step)
{
    // The old task must be cancelled before its handle is overwritten. Otherwise nothing here
    // could reach it any more, and two coroutines would change the same phase and code. The step
    // goes along by value, so later changes to m_step don't affect a task already started.
    m_step = step;
    m_task.cancel();
    m_running = true;
    QPointer<DeviceCodeSignIn> self(this);
    auto server = m_server;
    m_task = startTask("plan sign-in with a code",
                       [self, server, step](TaskHandle handle) { return run(self, server, handle, step); });
}

void DeviceCodeSignIn::setPhase(Phase phase)
{
    // The expiry properties notify through ticked, not changed, so both signals are needed for a
    // new code's countdown to show at once. Callers set the code, expiry or failure text first, so
    // that listeners read values matching the phase.
    m_phase = phase;
    Q_EMIT changed();
    Q_EMIT ticked();
}

void DeviceCodeSignIn::setReconnecting(bool value)
{
    if (m_reconnecting == value)
        return;
    m_reconnecting = value;
    Q_EMIT changed();
}

QCoro::Task<void> DeviceCodeSignIn::run(QPointer<DeviceCodeSignIn> self, std::shared_ptr<PlanSignInServer> server,
                                        TaskHandle handle, Step step)
{
    co_await keepSignInServerUp(server, false);
    if (!self || handle.isCancelled())
        co_return;
    if (step.check) {
        const QString agent = self->m_request.agent.id;
        const std::function<void()> onRetry = [self] {
            if (self)
                self->setReconnecting(true);
        };
        Outcome outcome = Outcome::notSignedIn;
        QString message;
        // C++ doesn't allow co_await inside a catch handler, so the error is kept here and passed
        // to fail after the try block.
        std::exception_ptr error;
        try {
            const AgentLoginResult reply = co_await server->loginWait(agent, seconds(checkLimit), 3, onRetry, handle);
            if (!self || handle.isCancelled())
                co_return;
            co_await server->refresh();
            if (reply.signedIn)
                outcome = Outcome::signedIn;
            else if (reply.message) {
                outcome = Outcome::failed;
                message = *reply.message;
            }
        } catch (const CallTimedOut &) {
            // Running out of the short check limit isn't a failure: the sign-in is merely
            // undecided, and the task goes on to ask below.
            outcome = Outcome::pending;
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            co_await fail(self, server, handle, error);
            co_return;
        }
        if (!self || handle.isCancelled())
            co_return;
        if (outcome == Outcome::signedIn) {
            self->finish();
            co_return;
        }
        // A failed outcome counts only if its code is on screen. In the starting phase it falls
        // through and a code is requested instead, so the first check can't open the sheet on a
        // failure.
        if (outcome == Outcome::failed && self->m_phase == Phase::waiting) {
            self->m_failure = message;
            self->setPhase(Phase::failed);
            co_return;
        }
    }
    co_await ask(self, server, handle);
}

QCoro::Task<void> DeviceCodeSignIn::ask(QPointer<DeviceCodeSignIn> self, std::shared_ptr<PlanSignInServer> server,
                                        TaskHandle handle)
{
    if (!self)
        co_return;
    const QString agent = self->m_request.agent.id;
    const std::function<void()> onRetry = [self] {
        if (self)
            self->setReconnecting(true);
    };
    AgentLogin login;
    std::exception_ptr error;
    try {
        login = co_await server->login(agent, seconds(askLimit), 3, onRetry, handle);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_await fail(self, server, handle, error);
        co_return;
    }
    if (!self)
        co_return;
    self->setReconnecting(false);
    if (handle.isCancelled())
        co_return;
    if (login.signedIn.value_or(false)) {
        self->finish();
        co_return;
    }
    if (!login.url || !login.code) {
        // The sign-in went on without a code to show (an agent's own sign-in, not a device
        // code): its outcome says what became of it, such as the network failure that stopped it.
        std::optional<AgentLoginResult> outcome;
        try {
            outcome = co_await server->loginWait(agent, seconds(noCodeWaitLimit), 1, {}, handle);
        } catch (const std::exception &waitError) {
            // A failed wait is only logged. The outcome stays empty, and the person gets the
            // general "Try again." text below.
            qCInfo(lcChat) << "device-code sign-in: no outcome after no code:" << errorText(waitError);
        }
        if (!self || handle.isCancelled())
            co_return;
        if (outcome && outcome->signedIn) {
            self->finish();
            co_return;
        }
        QString failure = self->m_request.agent.name + tr(" on ") + self->serverName() + tr(" didn't give a sign-in code");
        if (outcome && outcome->message && !outcome->message->trimmed().isEmpty())
            failure += tr(": ") + outcome->message->trimmed();
        else
            failure += tr(". Try again.");
        self->m_failure = failure;
        self->setPhase(Phase::failed);
        co_return;
    }
    // When the daemon hands back the code already shown, its countdown must not start over. With
    // the default 900 seconds, the same code returned after 5 minutes still shows about 10 minutes
    // left, not 15.
    const bool sameCode = self->m_phase == Phase::waiting && self->m_code == *login.code;
    if (!sameCode)
        self->m_expiry = Clock::current().now().addingSeconds(login.expiresIn ? double(*login.expiresIn) : defaultExpiry);
    self->m_url = *login.url;
    self->m_code = *login.code;
    self->setPhase(Phase::waiting);

    AgentLoginResult result;
    try {
        result = co_await server->loginWait(agent, seconds(waitLimit), 1, {}, handle);
        // The refresh sits inside the try block, so a link lost at this point is handled like one
        // lost during the wait: fail queues another check, which can still find the finished
        // sign-in.
        if (self && !handle.isCancelled())
            co_await server->refresh();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_await fail(self, server, handle, error);
        co_return;
    }
    if (!self || handle.isCancelled())
        co_return;
    if (result.signedIn) {
        self->finish();
        co_return;
    }
    self->m_failure = result.message.value_or(tr("The sign-in didn't finish."));
    self->setPhase(Phase::failed);
}

QCoro::Task<void> DeviceCodeSignIn::fail(QPointer<DeviceCodeSignIn> self, std::shared_ptr<PlanSignInServer> server,
                                         TaskHandle handle, std::exception_ptr error)
{
    if (!self || handle.isCancelled())
        co_return;
    // A lost link while a code is showing doesn't end the sign-in. The phase stays waiting, so the
    // code remains on screen, and the next step starts with a check in case the approval came
    // through meanwhile.
    if (self->m_phase == Phase::waiting && notConnected(error)) {
        co_await keepSignInServerUp(server, true);
        if (!self || handle.isCancelled())
            co_return;
        // From the event loop: the step's new task must not start inside the one it replaces.
        const Step next{true, self->m_step.n + 1};
        QMetaObject::invokeMethod(
            self.data(),
            [self, next] {
                if (self)
                    self->setStep(next);
            },
            Qt::QueuedConnection);
        co_return;
    }
    self->setReconnecting(false);
    if (isDaemonUnreachable(error))
        self->m_failure = tr("Couldn't reach ") + self->serverName() + tr(" to start the sign-in. Try again.");
    else
        self->m_failure = describeConnectionError(error, server->serverName());
    self->setPhase(Phase::failed);
}

void DeviceCodeSignIn::finish()
{
    setReconnecting(false);
    setPhase(Phase::signedIn);
    // The callback is moved out before it is called, so it runs at most once even if finish is
    // reached again.
    if (auto onSignedIn = std::exchange(m_request.onSignedIn, nullptr))
        onSignedIn();
    QPointer<DeviceCodeSignIn> self(this);
    // This delay runs as a task of its own, not in m_task, so cancelling the sign-in task doesn't
    // cut it short. The QPointer covers a sheet that is destroyed before the delay ends.
    startTask("closing a finished plan sign-in", [self](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(closeDelay));
        } catch (const std::exception &) {
            // The wait was cut short (the clock went away): the sheet closes all the same.
        }
        if (self)
            Q_EMIT self->dismissRequested();
    });
}
