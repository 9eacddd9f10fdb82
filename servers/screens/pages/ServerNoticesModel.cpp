#include "servers/screens/pages/ServerNoticesModel.h"

#include "app/model/AppModel.h"
#include "app/model/NoticeDismissals.h"
#include "app/model/ServiceReach.h"
#include "core/AppEnvironment.h"
#include "core/Defaults.h"
#include "forwards/ForwardLibrary.h"
#include "connection/ServerConnection.h"

ServerNoticesModel::ServerNoticesModel(QObject *parent) : ServerSettingsSection(parent) {}

void ServerNoticesModel::bound()
{
    connect(connection(), &ServerConnection::lingerOffChanged, this, &ServerNoticesModel::changed);
    connect(&app()->notices(), &NoticeDismissals::dismissedChanged, this, &ServerNoticesModel::changed);
    connect(&app()->forwards(), &ForwardLibrary::forwardsChanged, this, &ServerNoticesModel::changed);
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(AppEnvironment::serviceAddressKey))
            Q_EMIT changed();
    });
}

bool ServerNoticesModel::serviceShown() const
{
    return app() && server() && AppEnvironment::serviceNamed() && !app()->serviceAddressFrom(serverID());
}

QString ServerNoticesModel::serviceTitle() const
{
    return ServiceReach::unreachableText(serverName());
}

QString ServerNoticesModel::serviceDetail() const
{
    return tr("While Vantle runs it carries them itself. For when it's closed, give Settings → Account an address of "
              "the account service that %1 reaches too, or set up the account service on a server that both reach.")
        .arg(serverName());
}

bool ServerNoticesModel::sandboxShown() const
{
    ServerConnection *link = connection();
    if (!link || !link->hello())
        return false;
    const auto &sandbox = link->hello()->host.agentSandbox;
    return sandbox && !sandbox->enabled;
}

QString ServerNoticesModel::reason() const
{
    if (!sandboxShown())
        return {};
    return connection()->hello()->host.agentSandbox->reason.value_or(QString());
}

QString ServerNoticesModel::sandboxDetail() const
{
    const QString why = reason();
    return why.isEmpty() ? tr("The Vantle Daemon didn't say why.") : why;
}

bool ServerNoticesModel::sandboxWarns() const
{
    ServerConnection *link = connection();
    return link && link->lingerApplies();
}

QString ServerNoticesModel::sandboxSymbol() const
{
    return sandboxWarns() ? QStringLiteral("exclamationmark.shield.fill") : QStringLiteral("shield.slash");
}

bool ServerNoticesModel::sandboxDismissed() const
{
    return sandboxShown() && app()->notices().isDismissed(NoticeDismissals::Kind::sandbox, serverID(), reason());
}

bool ServerNoticesModel::lingerShown() const
{
    ServerConnection *link = connection();
    return link && link->lingerOff();
}

QString ServerNoticesModel::lingerTitle() const
{
    return tr("Agents stop when you log out of ") + serverName();
}

bool ServerNoticesModel::lingerDismissed() const
{
    return lingerShown() && app()->notices().isDismissed(NoticeDismissals::Kind::linger, serverID(), QString());
}

bool ServerNoticesModel::setUpShown() const
{
    return (sandboxShown() && sandboxWarns()) || lingerShown();
}

void ServerNoticesModel::showSandboxAgain()
{
    if (app())
        app()->notices().showAgain(NoticeDismissals::Kind::sandbox, serverID());
}

void ServerNoticesModel::showLingerAgain()
{
    if (app())
        app()->notices().showAgain(NoticeDismissals::Kind::linger, serverID());
}
