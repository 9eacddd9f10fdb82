/*
 * Gets the tunnel helper installed and lets callers wait until the VPN may be used. ready() queues
 * a waiter and starts activate() unless an install is already under way; the install's outcome
 * goes through settle() to finish(), which answers the waiters together. When a password is
 * needed, settle() opens an ask instead, and installWithPassword() or cancelPassword() carries on
 * from there. m_asking marks an unfinished install and keeps a second from starting. Problems of
 * starting the VPN are held apart from the approval, in m_failure.
 */
#include "tunnel/DirectTunnel.h"

#include "core/Async.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "tunnel/TunnelSystem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <string.h>

using State = MacVPNApproval::State;
using Kind = MacVPNApproval::State::Kind;

namespace {
const QString serverKey = QStringLiteral("direct.vpn.server");
}

// One suspended ready() call. Either its limit fires and takes it off m_waiting, or finish() takes
// it off and cancels the limit, so it is answered once.
struct DirectTunnel::Waiter {
    Promise<void> answer;
    ClockTimer limit;
};

DirectTunnel::DirectTunnel(HelperInstall &install, Defaults &defaults, QObject *parent)
    : QObject(parent), m_install(install), m_defaults(defaults)
{
    if (const auto text = m_defaults.stringValue(serverKey)) {
        // Text that isn't a UUID parses to a null id and is treated as no saved server.
        const QUuid id(*text);
        if (!id.isNull())
            m_serverID = id;
    }
}

DirectTunnel::~DirectTunnel()
{
    for (const auto &waiter : std::as_const(m_waiting))
        waiter->limit.cancel();
}

void DirectTunnel::setServerID(std::optional<QUuid> id)
{
    // The store is written before the comparison, so it is brought into line even when the id in
    // memory doesn't change. For example, after unreadable text was skipped at construction,
    // setting no id still removes that text.
    if (id)
        m_defaults.setString(serverKey, id->toString(QUuid::WithoutBraces));
    else
        m_defaults.remove(serverKey);
    if (id == m_serverID)
        return;
    m_serverID = id;
    Q_EMIT serverIDChanged();
}

void DirectTunnel::setMode(std::optional<TunnelPlan::Mode> mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void DirectTunnel::setApproval(State state)
{
    // An empty m_approval equals no State, so the first one set is announced whatever its kind.
    if (m_approval == state)
        return;
    m_approval = std::move(state);
    Q_EMIT approvalChanged();
}

void DirectTunnel::setFailure(std::optional<State> state)
{
    if (m_failure == state)
        return;
    m_failure = std::move(state);
    Q_EMIT failureChanged();
}

// Only moves an unknown approval to ready; it doesn't start an install, and a missing helper
// leaves the approval unset.
void DirectTunnel::checkExtension()
{
    const bool installed = m_install.installed();
    qCInfo(lcTunnel, "tunnel helper at launch: installed %d", int(installed));
    if (installed && !m_approval)
        setApproval(State::of(Kind::ready));
}

// Returns once the helper is installed and throws Problem when it can't be, when the install is
// declined or fails, or when the limit passes. An earlier VPN start failure is cleared first, as
// this is a new attempt.
QCoro::Task<void> DirectTunnel::ready()
{
    setFailure(std::nullopt);
    if (m_approval && m_approval->is(Kind::ready))
        co_return;
    if (m_install.installed()) {
        setApproval(State::of(Kind::ready));
        co_return;
    }
    if (!m_install.hasProgram()) {
        setApproval(State::of(Kind::notInApplications));
        throw Problem(m_approval->title());
    }
    auto waiter = std::make_shared<Waiter>();
    m_waiting.append(waiter);
    // The wait is limited, so that turning the VPN off never queues behind a prompt nobody
    // answers; the installation itself goes on.
    QPointer<DirectTunnel> self(this);
    // Held weakly so that the scheduled callback doesn't keep the waiter alive; with the waiter
    // gone, lock() gives null and the callback does nothing.
    std::weak_ptr<Waiter> weak = waiter;
    Clock &clock = Clock::current();
    waiter->limit = ClockTimer(clock, clock.schedule(kReadyLimit, [self, weak] {
        const auto held = weak.lock();
        if (!self || !held)
            return;
        self->m_waiting.removeAll(held);
        // The error names the state the install has reached, such as needsApproval while a prompt
        // is open. m_asking stays set, so a later ready() joins the same install.
        const State state = self->m_approval.value_or(State::of(Kind::needsApproval));
        held->answer.failWith(Problem(state.title()));
    }));
    // The waiter is already in m_waiting, so finish() finds it however soon the install ends.
    // Later callers find m_asking set and just wait.
    if (!m_asking)
        activate();
    Promise<void> answer = waiter->answer;
    co_await std::move(answer);
}

// Starts the install without a waiter, so its result shows only through the approval. While an
// install is under way it changes nothing.
void DirectTunnel::openSettings()
{
    if (m_asking || m_install.installed()) {
        if (!m_asking)
            setApproval(State::of(Kind::ready));
        return;
    }
    if (!m_install.hasProgram()) {
        setApproval(State::of(Kind::notInApplications));
        return;
    }
    activate();
}

void DirectTunnel::activate()
{
    qCInfo(lcTunnel, "asking to install the tunnel helper");
    // Set before the approval signal goes out, so a handler that calls ready() or openSettings()
    // doesn't start a second install.
    m_asking = true;
    setApproval(State::of(Kind::starting));
    QPointer<DirectTunnel> self(this);
    startTask("tunnel helper install", [self](TaskHandle) -> QCoro::Task<void> {
        HelperInstall &install = self->m_install;
        HelperInstall::Outcome outcome;
        try {
            std::function<void()> prompting = [self] {
                // A prompt reported after finish() has cleared m_asking must not turn a settled
                // approval back into needsApproval.
                if (self && self->m_asking) {
                    qCInfo(lcTunnel, "the tunnel helper's install waits for the person");
                    self->setApproval(State::of(Kind::needsApproval));
                }
            };
            auto installing = install.install(std::move(prompting));
            outcome = co_await std::move(installing);
        } catch (const std::exception &e) {
            // An exception becomes an ordinary failed outcome, so settle() still runs. Otherwise
            // m_asking would stay set and the waiters would hear nothing until their limits.
            outcome = {HelperInstall::Outcome::Kind::failed, QString::fromUtf8(e.what())};
        }
        if (self)
            self->settle(outcome);
    });
}

// Maps an outcome to an approval state. Each kind but needsPassword ends in finish().
void DirectTunnel::settle(const HelperInstall::Outcome &outcome)
{
    using Outcome = HelperInstall::Outcome;
    switch (outcome.kind) {
    case Outcome::Kind::installed:
        // A reported install is checked again, because the program can be in place and still lack
        // the right it needs; that case ends as failed.
        if (m_install.installed())
            finish(State::of(Kind::ready));
        else
            finish(State::failed(QCoreApplication::translate(
                "DirectTunnel", "The tunnel helper was installed, but it lacks its right to set up the tunnel's device.")));
        break;
    case Outcome::Kind::dismissed:
        finish(State::of(Kind::denied), true);
        break;
    case Outcome::Kind::needsPassword:
        // The install waits on for the password the sheet asks for.
        qCInfo(lcTunnel, "the tunnel helper's install asks for the person's password");
        // finish() isn't called here, so m_asking stays set and the waiters stay queued, each
        // still under its own limit.
        setPasswordWanted(true);
        setApproval(State::of(Kind::needsApproval));
        m_passwordAsk.open();
        break;
    // installWithPassword() handles a wrong password itself and returns before settle(), so that
    // kind gets here only from the install that activate() runs.
    case Outcome::Kind::wrongPassword:
    case Outcome::Kind::failed:
        qCWarning(lcTunnel, "installing the tunnel helper failed: %s", qUtf8Printable(outcome.detail));
        finish(State::failed(
            QCoreApplication::translate("DirectTunnel", "Vantle couldn't install its tunnel helper: %1").arg(outcome.detail)));
        break;
    }
}

void DirectTunnel::setPasswordWanted(bool wanted)
{
    if (wanted == m_passwordWanted)
        return;
    m_passwordWanted = wanted;
    Q_EMIT passwordWantedChanged();
}

// Opens the ask again after it was closed, for instance by cancelPassword(), which leaves
// m_passwordWanted set. The helper may have been installed some other way since, so that is
// checked first.
void DirectTunnel::askPassword()
{
    if (!m_passwordWanted || m_passwordAsk.asking())
        return;
    if (m_install.installed()) {
        setPasswordWanted(false);
        setApproval(State::of(Kind::ready));
        return;
    }
    // finish() had cleared this. Setting it again makes new ready() calls wait for this ask, and
    // lets cancelPassword() answer them.
    m_asking = true;
    setApproval(State::of(Kind::needsApproval));
    m_passwordAsk.open();
}

// Gives true only when the approval ends as ready. A wrong password gives false and leaves the ask
// open for another try.
QCoro::Task<bool> DirectTunnel::installWithPassword(QString password)
{
    QByteArray bytes = password.toUtf8();
    // Wiped where this is its text's only holder (a shared one is only let go); the view clears
    // its own field.
    if (password.isDetached())
        password.fill(QChar(0));
    password = QString();
    // Refused when no ask is open, an attempt is already running or the password is empty. The
    // bytes are wiped with explicit_bzero, which the compiler may not drop as it could a plain
    // memset before the buffer goes away.
    if (!m_passwordAsk.asking() || m_passwordAsk.busy() || bytes.isEmpty()) {
        explicit_bzero(bytes.data(), size_t(bytes.size()));
        co_return false;
    }
    qCInfo(lcTunnel, "installing the tunnel helper with the person's password");
    m_passwordAsk.setBusy(true);
    m_passwordAsk.setMistake({});
    QPointer<DirectTunnel> self(this);
    HelperInstall::Outcome outcome;
    try {
        auto installing = m_install.installWithPassword(std::move(bytes));
        outcome = co_await std::move(installing);
    } catch (const std::exception &e) {
        outcome = {HelperInstall::Outcome::Kind::failed, QString::fromUtf8(e.what())};
    }
    // The object may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return false;
    if (outcome.kind == HelperInstall::Outcome::Kind::wrongPassword) {
        qCInfo(lcTunnel, "sudo refused the password given for the tunnel helper's install");
        m_passwordAsk.setBusy(false);
        m_passwordAsk.setMistake(QCoreApplication::translate("DirectTunnel", "sudo didn't accept that password. Try again."));
        co_return false;
    }
    // Closed before settle(), which opens the ask again if the outcome is needsPassword; closing
    // afterwards would shut that new ask.
    m_passwordAsk.close();
    if (outcome.kind == HelperInstall::Outcome::Kind::installed)
        setFailure(std::nullopt);
    settle(outcome);
    // Read after settle(), since even an installed outcome can end as failed there.
    co_return m_approval && m_approval->is(Kind::ready);
}

// Ignored while an attempt runs, as that attempt will close or reopen the ask itself. Waiters get
// a Problem marked as declined.
void DirectTunnel::cancelPassword()
{
    if (!m_passwordAsk.asking() || m_passwordAsk.busy())
        return;
    m_passwordAsk.close();
    if (m_asking)
        finish(State::failed(QCoreApplication::translate("DirectTunnel", "Vantle couldn't install its tunnel helper: %1")
                                 .arg(QCoreApplication::translate("HelperInstaller", "sudo asks for your password."))),
               true);
}

void DirectTunnel::finish(State state, bool declined)
{
    qCInfo(lcTunnel, "tunnel helper install finished: %s", qUtf8Printable(state.name()));
    m_asking = false;
    if (state.is(Kind::ready))
        setPasswordWanted(false);
    setApproval(state);
    // The list is emptied before anyone is answered, so a resumed caller that calls ready() again
    // adds to a new list and not to the one being walked.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &waiter : waiting) {
        // Cancelled first, so the limit can't fail an answer that has already been given.
        waiter->limit.cancel();
        if (state.is(Kind::ready))
            waiter->answer.fulfil();
        else
            waiter->answer.failWith(Problem(state.title(), declined));
    }
}

// A null error means the VPN stopped without reporting one. The result goes to m_failure, so a
// ready approval stays ready, and the next ready() clears it.
void DirectTunnel::vpnStartProblem(const std::exception *error)
{
    State state;
    // dynamic_cast of a null pointer gives null, so this can come before the test of error.
    const auto *system = dynamic_cast<const TunnelSystemError *>(error);
    if (!error) {
        state = State::failed(QCoreApplication::translate("DirectTunnel",
                                                          "Vantle's VPN stopped as it started. Check that its tunnel helper "
                                                          "is installed, then try again."));
    } else if (system && system->domain() == QLatin1String(TunnelSystemError::vpnDomain)
               && system->code() == TunnelSystemError::configurationWriteFailed) {
        state = State::of(Kind::configurationDenied);
    } else {
        state = State::failed(
            QCoreApplication::translate("DirectTunnel", "Vantle's VPN didn't start: %1").arg(vpnProblemText(*error)));
    }
    qCWarning(lcTunnel, "VPN didn't start: %s %s", qUtf8Printable(state.name()), error ? error->what() : "");
    setFailure(state);
}

QString DirectTunnel::installedFolder() const
{
    return QFileInfo(m_install.installedProgram()).absolutePath();
}

// Picks the most specific text: first the one for a configuration that couldn't be written, then a
// UserError's own message, then what().
QString DirectTunnel::vpnProblemText(const std::exception &error)
{
    if (const auto *system = dynamic_cast<const TunnelSystemError *>(&error))
        if (system->domain() == QLatin1String(TunnelSystemError::vpnDomain)
            && system->code() == TunnelSystemError::configurationWriteFailed)
            return QCoreApplication::translate("DirectTunnel",
                                               "Vantle couldn't keep its VPN configuration. Check that its folder can be "
                                               "written, then try again.");
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

void DirectTunnel::signRequested()
{
    // The handler is optional; with none set, the request is dropped.
    if (m_onSignRequest)
        m_onSignRequest();
}
