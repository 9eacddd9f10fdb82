/*
 * Supplies the text of the bar for a server whose AI is off, and turns AI on from it; a failure is
 * kept in m_problem for display.
 */
#include "servers/screens/setup/AIOffBarModel.h"

#include "app/model/AppModel.h"
#include "servers/Server.h"

AIOffBarModel::AIOffBarModel(QObject *parent) : ServerSettingsSection(parent) {}

QString AIOffBarModel::text() const
{
    return tr("AI is off on ") + serverName()
        + tr(". Vantle only uses SSH and file transfer here, and nothing from this server is sent to a model provider.");
}

void AIOffBarModel::turnOn()
{
    if (!server())
        return;
    run("turning a server's AI on from a chat", [](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        // The pointer may be null by now; qobject_cast then gives null too, so one test covers
        // both.
        if (auto *bar = qobject_cast<AIOffBarModel *>(self.data()))
            co_await bar->runTurnOn();
    });
}

QCoro::Task<void> AIOffBarModel::runTurnOn()
{
    const auto record = server();
    if (!record || !app())
        co_return;
    QPointer<AIOffBarModel> self(this);
    // Carries the exception out of the handler, so that self is checked before any member is
    // touched.
    std::exception_ptr failure;
    try {
        co_await app()->setAI(*record);
    } catch (...) {
        failure = std::current_exception();
    }
    // A success changes nothing here: the bar goes once AI is on.
    if (self && failure) {
        m_problem = describe(failure);
        Q_EMIT changed();
    }
}
