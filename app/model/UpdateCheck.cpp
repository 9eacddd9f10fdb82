#include "app/model/UpdateCheck.h"

#include "app/model/AppStatus.h"
#include "app/model/DirectUpdates.h"
#include "core/TaskHandle.h"

UpdateCheck::UpdateCheck(AppStatus *status, QObject *parent) : QObject(parent), m_status(status) {}

void UpdateCheck::press()
{
    if (m_checking)
        return;
    QPointer<UpdateCheck> self(this);
    startTask("checking for updates", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->run();
    });
}

QCoro::Task<void> UpdateCheck::run()
{
    if (m_checking || !m_status)
        co_return;
    QPointer<UpdateCheck> self(this);
    m_checking = true;
    m_said.clear();
    Q_EMIT changed();
    const AppStatus::CheckOutcome outcome = co_await m_status->checkNow();
    if (!self)
        co_return;
    m_checking = false;
    switch (outcome.kind) {
    case AppStatus::CheckOutcome::Kind::upToDate:
        m_said = tr("Vantle is up to date");
        break;
    case AppStatus::CheckOutcome::Kind::failed:
        m_said = tr("Couldn't check for updates. Try again later.");
        break;
    case AppStatus::CheckOutcome::Kind::offered:
        if (outcome.links.isEmpty() && !DirectUpdates::shared().hasController())
            m_said = tr("A new version is available from your package manager.");
        else
            openUpdateLinks(outcome.links, openURL);
        break;
    }
    Q_EMIT changed();
}
