/*
 * Asks for confirmation, then sends the request over the server's connection and reports how it
 * ended. turnOff() guards and starts the work, and runTurnOff() waits for the answer, stores any
 * problem and signals the result.
 */
#include "servers/screens/setup/TurnOffAIModel.h"

#include "connection/ConnectionPlatform.h"
#include "connection/ServerConnection.h"

TurnOffAIModel::TurnOffAIModel(QObject *parent) : ServerSettingsSection(parent) {}

QString TurnOffAIModel::title() const
{
    return tr("Turn off AI on ") + serverName() + QLatin1Char('?');
}

QString TurnOffAIModel::message() const
{
    return tr("Running chats stop, and Vantle won't send anything from this server to a model provider.");
}

void TurnOffAIModel::turnOff()
{
    if (m_working)
        return;
    // Set before the task starts, so a second press during the request returns at the check above.
    m_working = true;
    Q_EMIT changed();
    run("turning a server's AI off", [](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *sheet = qobject_cast<TurnOffAIModel *>(self.data()))
            co_await sheet->runTurnOff();
    });
}

QCoro::Task<void> TurnOffAIModel::runTurnOff()
{
    QPointer<TurnOffAIModel> self(this);
    ServerConnection *link = connection();
    std::exception_ptr failure;
    if (link) {
        try {
            co_await link->connectionPlatform().turnOffAI();
        } catch (...) {
            // Kept for later, so success and failure both pass the same check that the sheet still
            // exists before a member is touched.
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    // Cleared before changed(), so bindings see the end of the work and the problem text together;
    // done() comes last, and only without a failure.
    m_working = false;
    if (failure)
        m_problem = describe(failure);
    Q_EMIT changed();
    if (!failure)
        Q_EMIT done();
}
