#include "servers/screens/setup/AddServerDeviceKeyStep.h"

#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "core/ssh/SshSession.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/AccessTexts.h"
#include "servers/access/CloseSshSession.h"
#include "servers/screens/setup/AddServerDetails.h"
#include "servers/screens/setup/AddServerModel.h"
#include "servers/screens/setup/AddServerRules.h"
#include "servers/screens/setup/AddServerUseStep.h"

AddServerDeviceKeyStep::AddServerDeviceKeyStep(AddServerModel &wizard) : QObject(&wizard), m_wizard(wizard) {}

void AddServerDeviceKeyStep::setLoggedInWith(const ManagedKey &key)
{
    m_loggedInWith = key;
    Q_EMIT changed();
}

void AddServerDeviceKeyStep::keepSession(std::shared_ptr<SshSession> session)
{
    m_keySession = std::move(session);
}

void AddServerDeviceKeyStep::dropSession()
{
    closeSshSession(std::exchange(m_keySession, nullptr));
}

void AddServerDeviceKeyStep::checkpoint(const QPointer<AddServerDeviceKeyStep> &self)
{
    if (!self || self->m_wizard.closed() || !self->m_wizard.app())
        throw TaskCancelled();
}

QCoro::Task<void> AddServerDeviceKeyStep::finish(HostIdentity identity, ManagedKey key, bool install)
{
    QPointer<AddServerDeviceKeyStep> self(this);
    checkpoint(self);
    if (m_wizard.use().addedServer())
        co_return;
    std::optional<QString> fingerprint = key.fingerprint;
    const auto device = m_wizard.app()->sshKeys().deviceKey();
    if (install && m_keySession && device) {
        const std::shared_ptr<SshSession> session = m_keySession;
        const AuthorizedKeyChange change = co_await session->addAuthorizedKey(device->publicLine);
        checkpoint(self);
        m_wizard.appendProgress(AddServerRules::keyChangeLine(device->name, change));
        fingerprint.reset();
    }
    if (auto session = std::exchange(m_keySession, nullptr))
        co_await session->close();
    checkpoint(self);
    m_wizard.finishAdding(identity, fingerprint);
}

QString AddServerDeviceKeyStep::loggedInText() const
{
    return m_loggedInWith ? tr("Logged in with ") + m_loggedInWith->name : QString();
}

QString AddServerDeviceKeyStep::deviceKeyLine() const
{
    const AppModel *app = m_wizard.app();
    const auto device = app ? app->sshKeys().deviceKey() : std::nullopt;
    return device ? device->publicLine : QString();
}

QString AddServerDeviceKeyStep::deviceKeyFooter() const
{
    if (!m_loggedInWith)
        return {};
    return tr("This line goes into ") + authorizedKeysPlace(m_wizard.details().user(), m_wizard.keysOnWindows())
        + tr(", so this device logs in with its own key. Other lines stay as they are, and Vantle keeps a backup. Skip to "
             "keep logging in with ")
        + m_loggedInWith->name + QLatin1Char('.');
}
