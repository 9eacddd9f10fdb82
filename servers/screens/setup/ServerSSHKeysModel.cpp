/*
 * Shows whether agents are kept from the server's SSH keys and sends changes through the
 * connection's platform object. setHidden() records the asked value in m_pending, which hidden()
 * prefers, so the switch, the footer and the warning all follow the request at once.
 * runSetHidden() then clears it, and the value known to the connection counts again.
 */
#include "servers/screens/setup/ServerSSHKeysModel.h"

#include "connection/ConnectionPlatform.h"
#include "connection/ServerConnection.h"

ServerSSHKeysModel::ServerSSHKeysModel(QObject *parent) : ServerSettingsSection(parent) {}

bool ServerSSHKeysModel::shown() const
{
    const ServerConnection *link = connection();
    return link && link->hello() && link->hello()->ssh;
}

bool ServerSSHKeysModel::hidden() const
{
    // After a failed request m_pending is empty again, so the switch falls back to the
    // connection's value.
    if (m_pending)
        return *m_pending;
    const ServerConnection *link = connection();
    return link && link->sshHidden();
}

bool ServerSSHKeysModel::toggleEnabled() const
{
    const ServerConnection *link = connection();
    return link && link->state().is(ServerConnection::State::Kind::connected) && !m_pending;
}

// Warns only when hiding is on but no enabled sandbox is reported; a missing hello or sandbox
// entry counts as not enforced. Hidden with enabled true gives no warning, hidden with enabled
// false gives one.
bool ServerSSHKeysModel::warningShown() const
{
    if (!hidden())
        return false;
    const ServerConnection *link = connection();
    const bool enforced = link && link->hello() && link->hello()->host.agentSandbox && link->hello()->host.agentSandbox->enabled;
    return !enforced;
}

QString ServerSSHKeysModel::footer() const
{
    if (hidden())
        return tr("Agents run with an empty ~/.ssh. They can't use this server's keys to reach other machines, and Git and "
                  "deploys over SSH won't work for agents here.");
    return tr("Agents can use this server's SSH keys, like you can — for example to git push or reach other machines over SSH.");
}

void ServerSSHKeysModel::setHidden(bool value)
{
    // Refuses a change while disconnected or while an earlier one is pending, so requests don't
    // overlap.
    if (!toggleEnabled())
        return;
    m_pending = value;
    Q_EMIT changed();
    run("hiding a server's SSH keys from agents", [value](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *section = qobject_cast<ServerSSHKeysModel *>(self.data()))
            co_await section->runSetHidden(value);
    });
}

QCoro::Task<void> ServerSSHKeysModel::runSetHidden(bool value)
{
    QPointer<ServerSSHKeysModel> self(this);
    ServerConnection *link = connection();
    std::exception_ptr failure;
    if (link) {
        try {
            co_await link->connectionPlatform().setSSHHidden(value);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The section may have been closed during the request; m_pending and the problem text belong
    // to it.
    if (!self)
        co_return;
    m_problem = failure ? std::optional(describe(failure)) : std::nullopt;
    m_pending.reset();
    Q_EMIT changed();
}
