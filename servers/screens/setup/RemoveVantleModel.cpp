/*
 * Runs the removal of the daemon and turns its outcome into what the sheet shows. remove() raises
 * the working flag and starts runRemove(), which awaits the connection's removeDaemon() and ends
 * in one of two states: a report with its lists, or a problem text. The two options are read when
 * the removal call is made, and a single changed signal tells the sheet to read everything again.
 */
#include "servers/screens/setup/RemoveVantleModel.h"

#include "core/ssh/SshTypes.h"
#include "connection/ServerConnection.h"

RemoveVantleModel::RemoveVantleModel(QObject *parent) : ServerSettingsSection(parent) {}

QString RemoveVantleModel::title() const
{
    return tr("Remove Vantle from ") + serverName() + QLatin1Char('?');
}

QString RemoveVantleModel::message() const
{
    return tr("Its service and program, and the API keys Vantle sent there, are removed. Running chats and terminals stop.");
}

QString RemoveVantleModel::doneText() const
{
    return serverName() + tr(" is SSH and files only now.");
}

void RemoveVantleModel::setDeleteHistory(bool value)
{
    if (m_deleteHistory == value)
        return;
    m_deleteHistory = value;
    Q_EMIT changed();
}

void RemoveVantleModel::setRemoveAgents(bool value)
{
    if (m_removeAgents == value)
        return;
    m_removeAgents = value;
    Q_EMIT changed();
}

void RemoveVantleModel::remove()
{
    if (m_working)
        return;
    // Set before the task starts, so a second click is already turned away while the first removal
    // is pending.
    m_working = true;
    Q_EMIT changed();
    run("removing a server's daemon", [](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *sheet = qobject_cast<RemoveVantleModel *>(self.data()))
            co_await sheet->runRemove();
    });
}

QCoro::Task<void> RemoveVantleModel::runRemove()
{
    QPointer<RemoveVantleModel> self(this);
    ServerConnection *link = connection();
    std::exception_ptr failure;
    std::optional<DaemonUninstallReport> report;
    if (!link)
        failure = std::make_exception_ptr(CoreError::notConnected());
    else {
        try {
            // The first argument is the inverse of the option: with the default, deleteHistory
            // false, it is true.
            report = co_await link->removeDaemon(!m_deleteHistory, m_removeAgents);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The sheet can be destroyed during the wait, so no member may be touched before this check.
    if (!self)
        co_return;
    m_working = false;
    if (report) {
        m_reported = true;
        m_removed = report->removed;
        m_notes = report->notes;
        m_problem.reset();
    } else {
        m_problem = describe(failure);
    }
    Q_EMIT changed();
}
