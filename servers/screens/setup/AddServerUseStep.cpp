/*
 * Holds the stored server and the AI choice of the last page, and ends the wizard. finishUse
 * signals through the wizard: added first, if AI was chosen and the agents can run there, then
 * finished in every case. The app comes from the wizard and may be null; then nothing is saved and
 * the wizard just finishes.
 */
#include "servers/screens/setup/AddServerUseStep.h"

#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "servers/BundledDaemon.h"
#include "servers/ServerStore.h"
#include "servers/screens/setup/AddServerDetails.h"
#include "servers/screens/setup/AddServerModel.h"

AddServerUseStep::AddServerUseStep(AddServerModel &wizard) : QObject(&wizard), m_wizard(wizard) {}

void AddServerUseStep::setAddedServer(const Server &server)
{
    m_added = server;
    Q_EMIT changed();
}

void AddServerUseStep::setWithAI(bool value)
{
    if (value == m_withAI)
        return;
    m_withAI = value;
    Q_EMIT withAIChanged();
}

bool AddServerUseStep::agentsUnavailable(const QUuid &serverID) const
{
    const AppModel *app = m_wizard.app();
    const auto record = app ? app->store().server(serverID) : std::nullopt;
    // A missing app, record or system gives false, so agents count as available until the server
    // is known to be Windows.
    return record && record->system && record->system->kind == QLatin1String("windows") && !BundledDaemon::hasWindows();
}

void AddServerUseStep::finishUse(const QUuid &serverID)
{
    AppModel *app = m_wizard.app();
    if (m_withAI && app) {
        // Read afresh from the store rather than taken from m_added, so the save does not put back
        // older values.
        auto record = app->store().server(serverID);
        if (record && !agentsUnavailable(serverID)) {
            record->storedAI = true;
            try {
                app->saveServer(*record, false);
            } catch (const std::exception &error) {
                // A failed save is only logged; the server is still handed on.
                qCWarning(lcServers, "a new server's AI switch couldn't be saved: %s", qUtf8Printable(errorText(error)));
            }
            Q_EMIT m_wizard.added(record->id);
        }
    }
    Q_EMIT m_wizard.finished();
}

QString AddServerUseStep::useHeader() const
{
    return tr("What is ") + m_wizard.details().serverName() + tr(" for?");
}

bool AddServerUseStep::agentsUnavailableHere() const
{
    return m_added && agentsUnavailable(m_added->id);
}
