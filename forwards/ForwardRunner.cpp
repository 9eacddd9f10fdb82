#include "forwards/ForwardRunner.h"

#include "core/Log.h"

void ForwardRunner::setOn(QSet<QUuid> on)
{
    if (on == m_on)
        return;
    m_on = std::move(on);
    Q_EMIT onChanged();
}

QCoro::Task<void> ForwardRunner::stop(SavedForward forward)
{
    auto on = m_on;
    on.remove(forward.id);
    setOn(std::move(on));
    co_return;
}

void ForwardRunner::serverConnected(const QUuid &serverID)
{
    m_connected.insert(serverID);
}

void ForwardRunner::serverDisconnected(const QUuid &serverID, const QString &name)
{
    if (m_connected.remove(serverID))
        qCDebug(lcForwards, "%s went down; its forwards wait for it", qUtf8Printable(name));
}

QCoro::Task<void> ForwardRunner::startAutomatically()
{
    qCDebug(lcForwards, "no forward listener in this build: automatic forwards wait");
    co_return;
}

QCoro::Task<void> ForwardRunner::stopAll()
{
    setOn({});
    co_return;
}
