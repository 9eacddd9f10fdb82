/*
 * Works out a server page's notices. Sandbox, lingering and reach are computed in getters at the
 * moment of reading, while the stopped service is the stored answer of the last successful look
 * over SSH. Looking and starting are coroutines run as tasks; a start cancels the look in
 * progress, and lookAgain() does nothing while a start runs. Both coroutines can outlive the model
 * while suspended, so they test a QPointer to it before touching members again.
 */
#include "servers/screens/pages/ServerNoticesModel.h"

#include "app/model/AppModel.h"
#include "app/model/NoticeDismissals.h"
#include "app/model/ServiceReach.h"
#include "core/AppEnvironment.h"
#include "core/Defaults.h"
#include "forwards/ForwardLibrary.h"
#include "connection/ServerConnection.h"
#include "connection/ServerShellOperations.h"
#include "core/Log.h"
#include "servers/screens/setup/AccountServiceSetup.h"

#include <QPointer>

ServerNoticesModel::ServerNoticesModel(QObject *parent) : ServerSettingsSection(parent) {}

// Clears the stopped service and the start error first, since what was found earlier would
// otherwise show for the server bound now.
void ServerNoticesModel::bound()
{
    m_stoppedService.reset();
    m_startProblem.clear();
    connect(connection(), &ServerConnection::lingerOffChanged, this, &ServerNoticesModel::changed);
    connect(connection(), &ServerConnection::stateChanged, this, &ServerNoticesModel::lookAgain);
    lookAgain();
    connect(&app()->notices(), &NoticeDismissals::dismissedChanged, this, &ServerNoticesModel::changed);
    connect(&app()->forwards(), &ForwardLibrary::forwardsChanged, this, &ServerNoticesModel::changed);
    // Defaults reports changes by key, so changes to keys other than the service address are
    // ignored here.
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

// Leaves the last answer in place when there is no SSH session or a start is running.
void ServerNoticesModel::lookAgain()
{
    ServerConnection *link = connection();
    // Only over a session that is there: a look never connects.
    if (!link || !link->ssh() || m_startingService)
        return;
    // The state can change several times in a row; the earlier look is dropped so that two don't
    // compete to write m_stoppedService.
    if (m_look)
        m_look->cancel();
    QPointer<ServerNoticesModel> self(this);
    m_look = startTask("looking at a server's account service", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->lookAtService();
    });
}

// Ends in one of three ways: installed but stopped stores how to start it again, running or not
// installed clears that, and a look that throws leaves it untouched and sends no signal.
QCoro::Task<void> ServerNoticesModel::lookAtService()
{
    QPointer<ServerNoticesModel> self(this);
    ServerConnection *link = connection();
    if (!link)
        co_return;
    std::optional<InstalledService> found;
    try {
        found = co_await link->shellOperations().lookAtService();
    } catch (const std::exception &error) {
        qCInfo(lcServers) << "couldn't tell whether the account service runs on a server:" << error.what();
        co_return;
    }
    // The model or its app may have gone during the wait. The order matters: app() is a member
    // call, so self has to be tested first.
    if (!self || !app())
        co_return;
    // Read after the wait, so the host is the one saved now; without a record an empty host is
    // passed.
    const auto record = server();
    if (found && !found->running)
        m_stoppedService = AccountServiceSetup::choices(*found, AppEnvironment::accountServiceAddress(),
                                                        record ? record->host : QString(),
                                                        app()->forwards().forwards(serverID()));
    else
        m_stoppedService.reset();
    Q_EMIT changed();
}

QString ServerNoticesModel::stoppedServiceTitle() const
{
    return tr("The account service on %1 isn't running").arg(serverName());
}

QString ServerNoticesModel::stoppedServiceDetail() const
{
    if (!m_stoppedService)
        return {};
    // Fills %2, after the port in %1: port 7000 with everyAddress reads "on port 7000 of every
    // address of the server".
    const QString where = m_stoppedService->listen == ServiceListen::everyAddress ? tr("every address of the server")
                                                                                  : tr("the server's loopback");
    return tr("Set Up installed it, and it stopped since (the server restarted, or it was ended), so notifications and "
              "other devices can't reach the account. Start it again as it was, on port %1 of %2, with its own certificate.")
        .arg(m_stoppedService->port)
        .arg(where);
}

void ServerNoticesModel::startService()
{
    if (!m_stoppedService || m_startingService)
        return;
    QPointer<ServerNoticesModel> self(this);
    startTask("starting a server's account service again", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->startServiceNow();
    });
}

QCoro::Task<void> ServerNoticesModel::startServiceNow()
{
    // Tested again although startService() did so, because the state can change before the task
    // gets here.
    if (!m_stoppedService || m_startingService || !app())
        co_return;
    // A look begun before the start would report the service as it was then.
    if (m_look)
        m_look->cancel();
    QPointer<ServerNoticesModel> self(this);
    // Copied, because bound() can reset m_stoppedService while the start is awaited.
    const InstalledService was = *m_stoppedService;
    // Set before the wait, so a second call stops at the guard above.
    m_startingService = true;
    m_startProblem.clear();
    Q_EMIT changed();
    const SetupStepResult started = co_await AccountServiceSetup::start(*app(), serverID(), was.port, was.listen);
    if (!self)
        co_return;
    m_startingService = false;
    // Any status but "done" keeps the notice up, with the step's message as the problem, so the
    // user can try again.
    if (started.status == QLatin1String("done"))
        m_stoppedService.reset();
    else
        m_startProblem = started.message;
    Q_EMIT changed();
}

// Stays false until the daemon's hello has arrived, and also when the hello carries no sandbox
// report: unknown is not treated as off.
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
    // These dereferences rely on sandboxShown() having just found the connection, the hello and
    // the sandbox report.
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

// The daemon's reason is part of the question, whereas the linger notice has none and passes an
// empty string.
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

// A missing sandbox alone isn't enough: where lingering doesn't apply and isn't reported off, this
// is false although the sandbox notice shows.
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
