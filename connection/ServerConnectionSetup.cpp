// ServerConnection: preparing the server for agents (set-up runs and removals over the SSH
// session) and handing the daemon the API keys chosen after a run.

#include "connection/ServerConnection.h"

#include "agents/ApiKey.h"
#include "agents/ApiKeyLibrary.h"
#include "core/Log.h"
#include "core/setup/ServerSetup.h"
#include "core/ssh/SshSession.h"
#include "core/vault/Vaults.h"
#include "connection/ConnectionChats.h"
#include "connection/ConnectionPlatform.h"
#include "connection/SetupContext.h"
#include "connection/SetupKeyOffer.h"
#include "connection/wire/CredentialList.h"
#include "connection/wire/DaemonMethods.h"

#include <QPointer>

#include <algorithm>

namespace {
bool anyResult(const QList<SetupStepResult> &results, const char *id, const char *status)
{
    return std::any_of(results.begin(), results.end(), [&](const SetupStepResult &r) {
        return (!id || r.id == QLatin1String(id)) && r.status == QLatin1String(status);
    });
}
// Holds `changingDaemon` for the steps that stop or replace the daemon.
class ChangingDaemon {
public:
    ChangingDaemon(ServerConnection &connection, bool on) : m_connection(&connection), m_on(on)
    {
        if (m_on)
            connection.changingDaemon = true;
    }
    ~ChangingDaemon()
    {
        if (m_on && m_connection)
            m_connection->changingDaemon = false;
    }
    ChangingDaemon(const ChangingDaemon &) = delete;
    ChangingDaemon &operator=(const ChangingDaemon &) = delete;

private:
    QPointer<ServerConnection> m_connection;
    bool m_on;
};

bool touchesDaemon(const QStringList &ids)
{
    return ids.contains(QStringLiteral("daemon")) || ids.contains(QStringLiteral("logon_task"));
}
} // namespace

void ServerConnection::daemonStoppedOnPurpose()
{
    stopKeepalives();
    if (eventTask)
        eventTask->cancel();
    if (refreshTask)
        refreshTask->cancel();
    m_daemon.reset();
    m_chats->detachModels();
    endTerminals();
    setState(State::noDaemon());
}

QCoro::Task<SetupContext> ServerConnection::setupContext(QStringList agents)
{
    const std::shared_ptr<SshSession> session = ssh();
    if (!session)
        throw CoreError::notConnected();
    QPointer<ServerConnection> self(this);
    const QString platform = co_await ServerSetup(session).platform();
    SetupContext context;
    try {
        context.daemon = DaemonReleaseSource::load(platform);
    } catch (const std::exception &error) {
        context.daemonProblem = ::errorText(error);
    }
    std::optional<QString> version, sha256;
    if (context.daemon) {
        version = context.daemon->release.version;
        sha256 = context.daemon->release.sha256;
    }
    context.plan = co_await ServerSetup(session).setupPlan(agents, version, sha256);
    if (self) {
        const bool linger = std::any_of(context.plan.steps.begin(), context.plan.steps.end(),
                                        [](const SetupStep &s) { return s.id == QLatin1String("linger"); });
        setLingerOff(linger);
    }
    co_return context;
}

QCoro::Task<QList<SetupStepResult>> ServerConnection::runSetup(QStringList steps, QStringList agents, SetupContext context,
                                                               std::optional<QString> password)
{
    const std::shared_ptr<SshSession> session = ssh();
    if (!session)
        throw CoreError::notConnected();
    QPointer<ServerConnection> self(this);
    settingUp = true;
    std::optional<QByteArray> executable;
    std::optional<QString> sha256, version;
    if (steps.contains(QStringLiteral("daemon")) && context.daemon) {
        executable = context.daemon->binary;
        sha256 = context.daemon->release.sha256;
        version = context.daemon->release.version;
    }
    QList<SetupStepResult> results;
    try {
        const ChangingDaemon changing(*this, touchesDaemon(steps));
        results = co_await ServerSetup(session).runSteps(steps, agents, std::move(executable), std::move(sha256),
                                                         std::move(version), std::move(password));
    } catch (...) {
        if (self)
            settingUp = false;
        throw;
    }
    if (!self)
        co_return results;
    if (anyResult(results, "linger", "done"))
        setLingerOff(false);
    // A new or replaced daemon is picked up by a fresh daemon session and hello.
    reset();
    co_await connect(false);
    if (self)
        settingUp = false;
    co_return results;
}

QCoro::Task<QList<SetupStepResult>> ServerConnection::removeSetupItems(QStringList items, std::optional<QString> password)
{
    const std::shared_ptr<SshSession> session = ssh();
    if (!session)
        throw CoreError::notConnected();
    QPointer<ServerConnection> self(this);
    const ChangingDaemon changing(*this, touchesDaemon(items));
    const QList<SetupStepResult> results = co_await ServerSetup(session).removeItems(items, std::move(password));
    if (self && anyResult(results, "linger", "done"))
        setLingerOff(true);
    co_return results;
}

QCoro::Task<SetupPlan> ServerConnection::removalPlan()
{
    const std::shared_ptr<SshSession> session = ssh();
    if (!session)
        throw CoreError::notConnected();
    co_return co_await ServerSetup(session).removalPlan();
}

QCoro::Task<void> ServerConnection::sendSetupKeys(QHash<QString, QString> chosen, const ApiKeyLibrary &library)
{
    StringMap values;
    for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it) {
        const auto key = library.key(it.value());
        if (!key)
            throw ApiKeyMissing();
        const auto secret = ApiKeyVault::value(key->fingerprint);
        if (!secret)
            throw ApiKeyMissing();
        values.insert(it.key(), *secret);
    }
    if (values.isEmpty())
        co_return;
    QPointer<ServerConnection> self(this);
    // Built apart from the co_await: g++ 12 cannot keep a temporary alive across one.
    const DaemonMethods::CredentialsSet::Params params{values, true};
    co_await request<CredentialList>(QString::fromLatin1(DaemonMethods::CredentialsSet::name), params);
    if (self)
        co_await refresh();
}

bool shouldOfferApiKeys(const ApiKeyLibrary &library, bool connected, const QList<SetupStepResult> &results)
{
    if (library.keys().isEmpty() || !connected)
        return false;
    return !anyResult(results, nullptr, "password");
}
