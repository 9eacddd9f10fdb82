/*
 * Polls a host until it presents an SSH host key, then reports that identity. start runs the loop
 * as a task, which calls the supplied check or else defaultCheck and sleeps after each failed
 * attempt; the first success sets m_answered, pauses, emits ready and readyWith, and ends the
 * loop. The task holds this object through a QPointer and tests it and the cancel flag after its
 * waits, because the object may go at any of them. The texts are computed on reading from the
 * target, the user and m_isThisMac.
 */
#include "servers/views/RemoteLoginCheck.h"

#include "app/model/AppModel.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/ssh/SshLogins.h"
#include "servers/ConnectionErrors.h"
#include "servers/views/EngineApp.h"

#include <QPointer>

namespace {

// Both the kind and the connection kind must match, so a timeout, or an exception that is not a
// CoreError, doesn't count as refused.
bool isRefused(const std::exception &error)
{
    const auto *core = dynamic_cast<const CoreError *>(&error);
    return core && core->kind() == CoreError::Kind::connectionFailed
        && core->connectionKind() == CoreError::ConnectionKind::connectionRefused;
}
} // namespace

RemoteLoginCheck::RemoteLoginCheck(QObject *parent) : QObject(parent) {}

RemoteLoginCheck::~RemoteLoginCheck()
{
    // Without this the task would notice only through its QPointer that the object is gone,
    // instead of being cancelled at once.
    stop();
}

void RemoteLoginCheck::setTarget(const QString &text)
{
    if (text == m_target)
        return;
    m_target = text;
    Q_EMIT textsChanged();
}

void RemoteLoginCheck::setUser(const QString &text)
{
    if (text == m_user)
        return;
    m_user = text;
    Q_EMIT textsChanged();
}

void RemoteLoginCheck::setIsThisMac(bool value)
{
    if (value == m_isThisMac)
        return;
    m_isThisMac = value;
    Q_EMIT textsChanged();
}

QString RemoteLoginCheck::footer() const
{
    // m_otherProblem is not cleared on success, so m_answered has to hide an error left from an
    // earlier attempt.
    if (m_otherProblem && !m_answered)
        return *m_otherProblem;
    return tr("Vantle checks every two seconds and carries on by itself.");
}

QString RemoteLoginCheck::introduction() const
{
    // This computer is a Linux one: its SSH server is what Vantle reaches it through. Another
    // host may still be a Mac.
    if (m_isThisMac)
        return tr("Vantle reaches this computer over SSH, and nothing on it is accepting SSH connections at the moment. "
                  "Its SSH server is not installed or not running.");
    return tr("Nothing at %1 is accepting SSH connections. If it's a Mac, Remote Login is off. On that Mac:").arg(m_target);
}

QString RemoteLoginCheck::title() const
{
    return m_isThisMac ? tr("SSH Server") : tr("Remote Login");
}

QString RemoteLoginCheck::stepsHeader() const
{
    return m_isThisMac ? tr("Turn on the SSH server") : tr("Turn on Remote Login");
}

QString RemoteLoginCheck::answeredText() const
{
    return m_isThisMac ? tr("The SSH server is on") : tr("Remote Login is on");
}

QString RemoteLoginCheck::accessText() const
{
    // An empty user name gives "your user", so the sentence stays readable before a name is
    // entered.
    return tr("Allow access for: All users, or a list that includes %1. If it's only Administrators, the login fails later.")
        .arg(m_user.isEmpty() ? tr("your user") : m_user);
}

void RemoteLoginCheck::componentComplete()
{
    if (m_autoStart)
        start();
}

QCoro::Task<HostIdentity> RemoteLoginCheck::defaultCheck()
{
    // The sheet may close, and this object go, while the relay connects: everything the check
    // needs is read before the first wait, and nothing of this object is touched after it.
    const QString host = m_target.trimmed();
    const auto targetPort = quint16(port);
    std::shared_ptr<SshSession> relay;
    // A viaServerID that doesn't parse, such as an empty one, means a direct connection, and relay
    // stays null.
    if (const auto via = parseUuid(viaServerID)) {
        QPointer<AppModel> app = EngineApp::of(this);
        // The loop catches this like any other failed attempt, shows it and tries again.
        if (!app)
            throw CoreError::notConnected();
        const QUuid relayID = *via;
        relay = co_await app->connect(relayID);
    }
    co_return co_await fetchHostKey(host, targetPort, relay);
}

void RemoteLoginCheck::start()
{
    // Cancels a loop that already runs, so that calling start twice doesn't leave two of them
    // polling.
    stop();
    QPointer<RemoteLoginCheck> self(this);
    m_loop = startTask("waiting for Remote Login", [self](TaskHandle handle) -> QCoro::Task<void> {
        while (self && !handle.isCancelled()) {
            try {
                // Two awaits, not one over a conditional: g++ 12 destroys the conditional's task twice.
                // The caller's check is copied: the object, and the function it holds, may go
                // while the check waits.
                HostIdentity identity;
                if (const auto check = self->check)
                    identity = co_await check();
                else
                    identity = co_await self->defaultCheck();
                // The check may have taken long enough for the object to go or for stop to be
                // called; its answer is then dropped without a signal.
                if (!self || handle.isCancelled())
                    co_return;
                self->m_answered = true;
                Q_EMIT self->stateChanged();
                // The pause lets the view show the answered state before ready is emitted. The
                // handle is passed so that stop can interrupt it.
                co_await sleep(seconds(RemoteLoginCheck::readyAfter), handle);
                if (!self || handle.isCancelled())
                    co_return;
                Q_EMIT self->ready(identity);
                Q_EMIT self->readyWith(identity.hostKey, identity.fingerprint, identity.keyType);
                co_return;
            } catch (const TaskCancelled &) {
                // Cancelling is not a connection problem, so the loop ends without setting
                // m_otherProblem.
                co_return;
            } catch (const std::exception &error) {
                if (!self || handle.isCancelled())
                    co_return;
                // A refusal is the expected answer while the SSH server is off, so it clears the
                // problem: after a timeout followed by a refusal, the footer goes back from the
                // timeout's text to the standard one.
                self->m_otherProblem = isRefused(error) ? std::nullopt
                                                        : std::optional<QString>(describeConnectionError(error, self->m_target));
                Q_EMIT self->stateChanged();
            }
            // The wait starts when an attempt has failed, so attempts never overlap, however long
            // one takes. The loop condition then tests the object and the handle again.
            co_await sleep(seconds(RemoteLoginCheck::retryAfter), handle);
        }
    });
}

void RemoteLoginCheck::stop()
{
    // With no loop running this does nothing, so stop can be called repeatedly, as start and the
    // destructor do.
    if (m_loop)
        m_loop->cancel();
    m_loop.reset();
}
