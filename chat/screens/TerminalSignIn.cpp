/*
 * Drives an agent's plan sign-in through a terminal on the server, from starting to running and
 * then to signed in or failed. Each attempt is one run() task: it asks for the login, shows its
 * terminal, waits for the result and refreshes the server's lists. A new attempt cancels the
 * previous task, and the phase decides whether the terminal already shown is kept. setPhase() is
 * where a running terminal is let go when the phase changes, while stop() does so when the sheet
 * ends. After success the sheet either makes an offer or closes itself after a short wait.
 */
#include "chat/screens/TerminalSignIn.h"

#include "chat/screens/AgentSwitchKeys.h"
#include "chat/screens/PlanSignInServer.h"
#include "core/ConnectionLoss.h"
#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "servers/ConnectionErrors.h"
#include "terminal/TerminalPlainText.h"

TerminalSignIn::TerminalSignIn(PlanSignInRequest request, std::shared_ptr<PlanSignInServer> server, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_server(std::move(server))
{}

TerminalSignIn::~TerminalSignIn()
{
    // The task holds only a QPointer to this object, so it notices the object is gone as well as
    // the cancel.
    m_task.cancel();
}

QString TerminalSignIn::phaseName() const
{
    switch (m_phase) {
    case Phase::starting:
        return QStringLiteral("starting");
    case Phase::running:
        return QStringLiteral("running");
    case Phase::signedIn:
        return QStringLiteral("signedIn");
    case Phase::failed:
        return QStringLiteral("failed");
    }
    return QString();
}

QString TerminalSignIn::serverName() const
{
    const auto name = m_server ? m_server->serverName() : std::nullopt;
    return name ? *name : tr("this server");
}

QString TerminalSignIn::agentTitle() const
{
    return m_request.agent.id == QStringLiteral("claude") ? QStringLiteral("Claude Code") : m_request.agent.name;
}

QString TerminalSignIn::providerName() const
{
    return AgentSwitchKeys::planLabel(m_request.plan);
}

QString TerminalSignIn::title() const
{
    return tr("Use your ") + m_request.plan.name;
}

QString TerminalSignIn::startingText() const
{
    if (m_reconnecting)
        return tr("Reconnecting to ") + serverName() + QStringLiteral("…");
    return tr("Starting ") + agentTitle() + tr("'s sign-in on ") + serverName() + QStringLiteral("…");
}

QString TerminalSignIn::instructions() const
{
    return tr("Open the link, sign in to ") + providerName() + tr(", copy the code it shows, then click Paste.");
}

// A problem with the last code takes the place of the usual hint until the next accepted paste
// clears it.
QString TerminalSignIn::codeNote() const
{
    if (m_codeProblem)
        return *m_codeProblem;
    return agentTitle() + tr(" doesn't show the code as it goes in. Typed instead, it needs Return.");
}

// Reconnecting comes before checking the code: after a lost connection both flags can be set.
QString TerminalSignIn::status() const
{
    if (m_reconnecting)
        return tr("Reconnecting to ") + serverName() + QStringLiteral("…");
    if (m_checkingCode)
        return tr("Checking the code…");
    return tr("Waiting for the sign-in to finish…");
}

QString TerminalSignIn::explanation() const
{
    return tr("This is ") + agentTitle() + tr("'s own sign-in, on ") + serverName()
        + tr(". Vantle passes on what you type and keeps none of it, and never sees your ") + providerName() + tr(" login.");
}

QString TerminalSignIn::signedInText() const
{
    return tr("Using your ") + m_request.plan.name + tr(" on ") + serverName();
}

QString TerminalSignIn::closeTitle() const
{
    return m_phase == Phase::signedIn ? tr("Done") : tr("Cancel");
}

// Works once; later attempts come from tryAgain(), becameActive() or a reconnect.
void TerminalSignIn::start()
{
    if (m_started)
        return;
    m_started = true;
    setAttempt(0);
}

void TerminalSignIn::tryAgain()
{
    if (m_phase == Phase::failed)
        setAttempt(m_attempt + 1);
}

// Starts a new attempt to ask for the login again, since the wait may have been lost while
// inactive. The phase stays running, so the terminal stays in view meanwhile.
void TerminalSignIn::becameActive()
{
    if (m_phase == Phase::running)
        setAttempt(m_attempt + 1);
}

void TerminalSignIn::paste(const QString &text)
{
    if (m_phase != Phase::running || !m_terminal)
        return;
    const auto code = TerminalModel::signInCode(text);
    // Text without a recognisable code is not sent to the terminal; the person gets a hint
    // instead.
    if (!code) {
        m_codeProblem = tr("Copy the code from the sign-in page first.");
        Q_EMIT changed();
        return;
    }
    m_codeProblem.reset();
    // The carriage return acts as the Return key, so a code "abc" goes in as "abc" plus Return and
    // needs no further key.
    m_terminal->send(code->toUtf8() + QByteArray(1, '\r'));
    m_terminal->sinceCode = QString();
    m_checkingCode = true;
    Q_EMIT changed();
}

void TerminalSignIn::close()
{
    stop();
    Q_EMIT dismissRequested();
}

// Runs once, and from then on setAttempt() does nothing, so a queued reconnect cannot revive the
// sign-in. The login on the server is cancelled unless it has succeeded.
void TerminalSignIn::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_task.cancel();
    // Only the running phase still holds a terminal to release; setPhase() has released it on the
    // way to another phase.
    if (m_phase == Phase::running && m_terminal && m_server)
        m_server->releaseSignInTerminal(m_terminal->info().id);
    if (m_phase != Phase::signedIn && m_server)
        m_server->cancelLogin(m_request.agent.id);
}

void TerminalSignIn::closeLater()
{
    if (m_closing)
        return;
    m_closing = true;
    QPointer<TerminalSignIn> self(this);
    startTask("closing a finished terminal sign-in", [self](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(closeDelay));
        } catch (const std::exception &) {
            // The wait was cut short (the clock went away): the sheet closes all the same.
        }
        if (self)
            self->close();
    });
}

// Cancelling first leaves one task in charge. The old coroutine ends at its next isCancelled()
// test, which is why run() repeats that test after its waits.
void TerminalSignIn::setAttempt(int attempt)
{
    if (m_stopped)
        return;
    m_attempt = attempt;
    m_task.cancel();
    QPointer<TerminalSignIn> self(this);
    auto server = m_server;
    m_task = startTask("plan sign-in in a terminal", [self, server](TaskHandle handle) { return run(self, server, handle); });
}

void TerminalSignIn::setPhase(Phase phase)
{
    // The order matters: the output is saved while the model still exists, then the terminal is
    // released and its signals cut, and last the pointer is dropped. Going from running to running
    // skips this and keeps the terminal.
    if (m_phase == Phase::running && m_terminal && !(phase == Phase::running)) {
        m_endedOutput = terminalPlainText(m_terminal->history, endedOutputLines);
        if (m_server)
            m_server->releaseSignInTerminal(m_terminal->info().id);
        QObject::disconnect(m_refusals);
        QObject::disconnect(m_links);
        m_terminal.reset();
    }
    if (phase == Phase::running)
        m_endedOutput.clear();
    m_phase = phase;
    Q_EMIT changed();
}

void TerminalSignIn::setFailed(QString message)
{
    m_failure = std::move(message);
    setPhase(Phase::failed);
}

// Separate from the phase, so a lost connection changes the texts without taking the terminal
// away.
void TerminalSignIn::setReconnecting(bool value)
{
    if (m_reconnecting == value)
        return;
    m_reconnecting = value;
    Q_EMIT changed();
}

void TerminalSignIn::watch(const std::shared_ptr<TerminalModel> &model)
{
    // Drops the connections to an earlier model first, so a refusal from it can't mark the new
    // terminal's code as wrong.
    QObject::disconnect(m_refusals);
    QObject::disconnect(m_links);
    m_refusals = connect(model.get(), &TerminalModel::codesRefusedChanged, this, [this] {
        m_checkingCode = false;
        m_codeProblem = tr("That code didn't work. Copy it again from the sign-in page and click Paste.");
        Q_EMIT changed();
    });
    m_links = connect(model.get(), &TerminalModel::signInLinkChanged, this, &TerminalSignIn::changed);
}

// Takes its own hold on the server, so that outlives the sheet, while self may turn null at each
// co_await and is tested again before use.
QCoro::Task<void> TerminalSignIn::run(QPointer<TerminalSignIn> self, std::shared_ptr<PlanSignInServer> server, TaskHandle handle)
{
    if (!self || !server)
        co_return;
    // Only a failed sign-in goes back to starting; a running one keeps its terminal while the
    // login is asked for again.
    if (self->m_phase == Phase::failed)
        self->setPhase(Phase::starting);
    co_await keepSignInServerUp(server, false);
    if (!self || handle.isCancelled())
        co_return;
    const QString agent = self->m_request.agent.id;
    const std::function<void()> onRetry = [self] {
        if (self)
            self->setReconnecting(true);
    };
    AgentLogin login;
    std::exception_ptr error;
    try {
        login = co_await server->loginInTerminal(agent, loginCols, loginRows, seconds(loginLimit), 3, onRetry, handle);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_await fail(self, server, handle, error);
        co_return;
    }
    if (!self || handle.isCancelled())
        co_return;
    self->setReconnecting(false);
    // The server may report the agent as signed in already; then no terminal is opened.
    if (login.signedIn.value_or(false)) {
        self->finish();
        co_return;
    }
    if (!login.terminal) {
        self->setFailed(self->m_request.agent.name + tr(" on ") + self->serverName()
                        + tr(" didn't start its sign-in. Try again."));
        co_return;
    }
    // A login that came through ends the run of failures, so the limit in fail() counts losses
    // since the last good answer.
    self->m_retries = 0;
    if (self->m_phase == Phase::running && self->m_terminal && self->m_terminal->info().id != login.terminal->id)
        self->setPhase(Phase::starting); // lets go of the other terminal before the new one is shown
    const std::shared_ptr<TerminalModel> model = server->signInTerminal(*login.terminal);
    if (!model) {
        self->setFailed(self->m_request.agent.name + tr(" on ") + self->serverName()
                        + tr(" didn't start its sign-in. Try again."));
        co_return;
    }
    // When the login gives back the terminal already shown, the present model and its connections
    // stay. For a new one the model is set and watched before setPhase() tells the views.
    if (self->m_phase != Phase::running) {
        self->m_terminal = model;
        self->watch(model);
        self->setPhase(Phase::running);
    }

    AgentLoginResult result;
    try {
        result = co_await server->loginWait(agent, seconds(waitLimit), 1, {}, handle);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_await fail(self, server, handle, error);
        co_return;
    }
    if (!self || handle.isCancelled())
        co_return;
    // Read before finish(), which builds its offer from the server's sessions. A failed refresh is
    // only logged, because the sign-in result is already known.
    try {
        co_await server->refresh();
    } catch (const std::exception &refreshError) {
        qCInfo(lcChat) << "terminal sign-in: reading the lists again failed:" << errorText(refreshError);
    }
    if (!self || handle.isCancelled())
        co_return;
    if (result.signedIn) {
        self->finish();
        co_return;
    }
    self->setFailed(result.message.value_or(tr("The sign-in didn't finish. Try again for a new link.")));
}

// A cancelled attempt ends without a word, since a newer one or the end of the sheet has taken
// over.
QCoro::Task<void> TerminalSignIn::fail(QPointer<TerminalSignIn> self, std::shared_ptr<PlanSignInServer> server, TaskHandle handle,
                                       std::exception_ptr error)
{
    if (!self || handle.isCancelled())
        co_return;
    const bool unreachable = isDaemonUnreachable(error);
    // Reconnects only when the server is unreachable and a terminal was already running, at most
    // reconnectCycles times in a row. Other errors, or a loss before the terminal showed, fail at
    // once.
    if (self->m_phase == Phase::running && unreachable && self->m_retries < reconnectCycles) {
        ++self->m_retries;
        self->setReconnecting(true);
        co_await keepSignInServerUp(server, true);
        if (!self || handle.isCancelled())
            co_return;
        // From the event loop: the new attempt must not start inside the task it replaces.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->setAttempt(self->m_attempt + 1);
            },
            Qt::QueuedConnection);
        co_return;
    }
    self->setReconnecting(false);
    if (unreachable)
        self->setFailed(tr("Couldn't reach ") + self->serverName() + tr(" to start the sign-in. Try again."));
    else
        self->setFailed(describeConnectionError(error, server->serverName()));
}

// Reached from an early success or from the end of the wait. The phase changes first, so the
// terminal is released before the callback runs.
void TerminalSignIn::finish()
{
    setReconnecting(false);
    setPhase(Phase::signedIn);
    // Taken out of the request before the call, so it runs once at most.
    if (auto onSignedIn = std::exchange(m_request.onSignedIn, nullptr))
        onSignedIn();
    m_offer = m_server ? PlanChatsOffer::make(m_request.agent.id, m_request.plan, m_server->sessions()) : std::nullopt;
    // With an offer to show, the sheet stays open for the person's answer; without one it closes
    // by itself.
    if (m_offer)
        Q_EMIT offered();
    else
        closeLater();
}
