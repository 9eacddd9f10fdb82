/*
 * Polls a host until its SSH server answers, then hands the host identity to the callback. start
 * launches checkUntilReady as a task; a failed check updates the status and is tried again after a
 * pause, while a successful one shows the ready text, waits briefly and calls onReady once. The
 * model can be destroyed during any of these waits, so the loop tests its QPointer after each
 * before touching a member.
 */
#include "servers/screens/setup/RemoteLoginGuideModel.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>

RemoteLoginGuideModel::RemoteLoginGuideModel(QString target, QString user, bool isThisMac,
                                             std::function<QCoro::Task<HostIdentity>()> check,
                                             std::function<void(HostIdentity)> onReady, QObject *parent)
    : QObject(parent),
      m_target(std::move(target)),
      m_user(std::move(user)),
      m_isThisMac(isThisMac),
      m_check(std::move(check)),
      m_onReady(std::move(onReady))
{
    m_status = tr("Waiting for SSH at %1…").arg(m_target);
}

RemoteLoginGuideModel::~RemoteLoginGuideModel()
{
    // The task holds only a QPointer to the model and can outlive it, so it has to be told to
    // stop.
    if (m_task)
        m_task->cancel();
}

QString RemoteLoginGuideModel::title() const
{
    return m_isThisMac ? tr("Let SSH In on This Computer") : tr("Let SSH In on %1").arg(m_target);
}

QString RemoteLoginGuideModel::intro() const
{
    if (m_isThisMac)
        return tr("Vantle reaches this computer over SSH, like any server, and nothing here accepts SSH connections yet.");
    return tr("Nothing at %1 accepts SSH connections yet. Turn SSH on there:").arg(m_target);
}

QStringList RemoteLoginGuideModel::steps() const
{
    QStringList out;
    out << tr("Install OpenSSH's server: sudo apt install openssh-server") << tr("Then start it: sudo systemctl enable --now ssh")
        << tr("Vantle checks every few seconds and goes on by itself.");
    return out;
}

void RemoteLoginGuideModel::setStatus(const QString &status, bool ready)
{
    // The constructor already set the waiting text, so a first check that is refused emits
    // nothing.
    if (status == m_status && ready == m_ready)
        return;
    m_status = status;
    m_ready = ready;
    Q_EMIT statusChanged();
}

void RemoteLoginGuideModel::start()
{
    // The handle is kept when a run ends or is cancelled, so a second start does nothing.
    if (m_task)
        return;
    QPointer<RemoteLoginGuideModel> self(this);
    m_task = startTask("checking for SSH", [self](TaskHandle handle) -> QCoro::Task<void> {
        if (self)
            co_await self->checkUntilReady(handle);
    });
}

QCoro::Task<void> RemoteLoginGuideModel::checkUntilReady(TaskHandle handle)
{
    QPointer<RemoteLoginGuideModel> self(this);
    // A copy in the coroutine's own frame: the function stays alive if the model goes while the
    // check is awaited.
    const auto check = m_check;
    for (;;) {
        std::optional<HostIdentity> identity;
        try {
            identity = co_await check();
        } catch (const TaskCancelled &) {
            // Cancellation passes through instead of being shown as a failed check.
            throw;
        } catch (const std::exception &error) {
            if (!self || handle.isCancelled())
                co_return;
            const auto *core = dynamic_cast<const CoreError *>(&error);
            // A refused connection is what a host without SSH running gives, so it keeps the plain
            // waiting text. Other failures are described, but the loop tries again after them as
            // well.
            const bool refused = core && core->kind() == CoreError::Kind::connectionFailed
                && core->connectionKind() == CoreError::ConnectionKind::connectionRefused;
            setStatus(refused ? tr("Waiting for SSH at %1…").arg(m_target) : describeConnectionError(error, m_target), false);
        }
        if (!self || handle.isCancelled())
            co_return;
        if (identity) {
            setStatus(tr("SSH is on at %1.").arg(m_target), true);
            // Cancelling during this pause still keeps onReady from being called, though the
            // status already says ready.
            co_await sleep(seconds(readyAfter), handle);
            if (!self || handle.isCancelled())
                co_return;
            // Copied because the callback may destroy this model, and the member with it, while it
            // is still running.
            const auto onReady = m_onReady;
            onReady(*identity);
            co_return;
        }
        co_await sleep(seconds(retryAfter), handle);
        if (!self)
            co_return;
    }
}

void RemoteLoginGuideModel::cancel()
{
    if (m_task)
        m_task->cancel();
    Q_EMIT closed();
}
