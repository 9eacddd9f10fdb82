/*
 * Drives the set-up of one server through its phases: a check asks the server for a plan, a run
 * carries it out, and API keys may be offered at the end. startCheck() leads to check(), which
 * fills m_context; the rows, footers and warnings about the plan are worked out from it on demand.
 * startSetUp() goes to run() directly, or by way of a question when working chats would be
 * stopped. The phase decides which calls are let through. Coroutines hold a QPointer to the model
 * and test it after waiting, as the sheet may have closed meanwhile.
 */
#include "servers/screens/setup/SetupServerModel.h"

#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "core/AppEnvironment.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/ServerShellOperations.h"
#include "connection/SetupKeyOffer.h"
#include "connection/wire/AgentInfo.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/access/ServerPasswords.h"
#include "servers/screens/setup/AccountServiceSetup.h"
#include "servers/screens/setup/SetupSheetRules.h"
#include "servers/screens/setup/SetupSheetWords.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>

namespace {
// Looks the text up in the "SetupServerView" context; tr() would use this class's own name as the
// context and miss those translations.
QString setupModelText(const char *text)
{
    return QCoreApplication::translate("SetupServerView", text);
}

// One step with the status "password" is enough to count the whole run as refused.
bool anyRefused(const QList<SetupStepResult> &results)
{
    return std::any_of(results.begin(), results.end(),
                       [](const SetupStepResult &r) { return r.status == QLatin1String("password"); });
}

int adminStepCount(const SetupPlan &plan)
{
    return int(std::count_if(plan.steps.begin(), plan.steps.end(), [](const SetupStep &s) { return s.admin; }));
}
} // namespace

SetupServerModel::SetupServerModel(AppModel &app, QUuid serverID, QStringList chosen, QObject *parent)
    : QObject(parent),
      m_app(&app),
      m_serverID(serverID),
      m_chosen(std::move(chosen)),
      m_keys(app, serverID),
      m_serviceFolder(CarriedService::mainFolder())
{
    ServerConnection &c = app.connection(serverID);
    connect(&c, &ServerConnection::agentsChanged, this, &SetupServerModel::agentListChanged);
    for (auto signal : {&ServerConnection::helloChanged, &ServerConnection::sessionsChanged,
                        &ServerConnection::terminalsListChanged, &ServerConnection::loginChanged})
        connect(&c, signal, this, &SetupServerModel::serverChanged);
    connect(&app.store(), &ServerStore::serversChanged, this, &SetupServerModel::serverChanged);
    connect(&app.passwords(), &ServerPasswords::enabledChanged, this, &SetupServerModel::passwordChanged);
    connect(&app.passwords(), &ServerPasswords::savedChanged, this, &SetupServerModel::passwordChanged);
    // A phase change is passed on as the two wider signals, so listeners to server or agent data
    // read again without setPhase() having to emit them as well.
    connect(this, &SetupServerModel::phaseChanged, this, &SetupServerModel::serverChanged);
    connect(this, &SetupServerModel::phaseChanged, this, &SetupServerModel::agentsChanged);
}

ServerConnection *SetupServerModel::connection() const
{
    return m_app ? &m_app->connection(m_serverID) : nullptr;
}

QString SetupServerModel::phase() const
{
    switch (m_phase) {
    case Phase::checking:
        return QStringLiteral("checking");
    case Phase::ready:
        return QStringLiteral("ready");
    case Phase::running:
        return QStringLiteral("running");
    case Phase::choosingKeys:
        return QStringLiteral("choosingKeys");
    case Phase::finished:
        return QStringLiteral("finished");
    case Phase::failed:
        return QStringLiteral("failed");
    }
    return {};
}

void SetupServerModel::setPhase(Phase phase, QString failure)
{
    // Phase and failure are both set before the signal, so a listener doesn't see a new phase with
    // the sentence of the old one. The signal goes out even when the phase stays the same.
    m_phase = phase;
    m_failure = std::move(failure);
    Q_EMIT phaseChanged();
}

QString SetupServerModel::serverName() const
{
    const auto record = m_app ? m_app->store().server(m_serverID) : std::nullopt;
    return record ? record->name : QString();
}

QString SetupServerModel::serverUser() const
{
    const auto record = m_app ? m_app->store().server(m_serverID) : std::nullopt;
    return record ? record->user : QString();
}

QString SetupServerModel::title() const
{
    return setupModelText("Set Up %1").arg(serverName());
}

QVariantMap SetupServerModel::words() const
{
    const QString name = serverName(), user = serverUser();
    using namespace SetupSheetWords;
    return {{"checking", checkingText(name)},
            {"agentsFooter", agentsFooter(name, m_installingService)},
            {"planFooter", m_context ? planFooter(m_context->plan.system, user, m_installingService) : QString()},
            {"passwordlessFooter", passwordlessFooter(user)},
            {"adminFooter", adminFooter(user)},
            {"runLaterFooter", runLaterFooter(name)},
            {"closingFooter", closingFooter(name)},
            {"keysOfferFooter", keysOfferFooter(name)},
            {"connectFooter", connectFooter(name)},
            {"passwordField", setupModelText("Password for %1").arg(user)}};
}

// ---- Agents ----

QVariantList SetupServerModel::agentRows() const
{
    const ServerConnection *c = connection();
    const QList<AgentInfo> agents = c ? c->agents() : QList<AgentInfo>();
    const QStringList connect = [&] {
        QStringList ids;
        for (const AgentInfo &a : SetupSheetRules::agentsToConnect(agents, wantedAgents()))
            ids << a.id;
        return ids;
    }();
    QVariantList rows;
    for (const SetupAgentRow &row : SetupSheetRules::agentRows(agents)) {
        const auto listed = std::find_if(agents.begin(), agents.end(), [&](const AgentInfo &a) { return a.id == row.id; });
        // An agent that is to be connected gets no plan row, so it isn't shown in both places. The
        // test against end() must come first, since the plan's name and sign-in below are read
        // through the iterator only when planRow is true.
        const bool planRow = listed != agents.end() && listed->plan && !connect.contains(row.id);
        rows << QVariantMap{{"id", row.id},
                            {"name", row.name},
                            {"installed", row.installed},
                            {"on", row.installed || m_chosen.contains(row.id)},
                            {"planRow", planRow},
                            {"planName", planRow ? listed->plan->name : QString()},
                            {"planSignedIn", planRow && listed->plan->signedIn}};
    }
    return rows;
}

QVariantList SetupServerModel::agentsToConnect() const
{
    const ServerConnection *c = connection();
    QVariantList rows;
    if (!c)
        return rows;
    for (const AgentInfo &a : SetupSheetRules::agentsToConnect(c->agents(), wantedAgents()))
        rows << QVariantMap{{"id", a.id}, {"name", a.name}};
    return rows;
}

QStringList SetupServerModel::wantedAgents() const
{
    const ServerConnection *c = connection();
    // Both the installed agents and m_chosen go into the answer, so it can change when either
    // does. That is why setChosen() and agentListChanged() each compare it with m_checkedFor.
    return SetupSheetRules::wantedAgents(SetupSheetRules::agentRows(c ? c->agents() : QList<AgentInfo>()), m_chosen);
}

void SetupServerModel::setChosen(QStringList chosen)
{
    m_chosen = std::move(chosen);
    Q_EMIT agentsChanged();
    // A plan belongs to the set of agents it was checked for. When the new choice comes to the
    // same set, the plan on show still fits and the server isn't asked again.
    if (wantedAgents() != m_checkedFor)
        startCheck();
}

void SetupServerModel::setAgentOn(const QString &id, bool on)
{
    if (m_phase == Phase::running)
        return;
    QStringList chosen = m_chosen;
    // Removing first keeps an id from being listed twice: with a and b chosen, switching a on
    // again gives b, a.
    chosen.removeAll(id);
    if (on)
        chosen << id;
    setChosen(chosen);
}

// m_checkTask is tested as well as the phase, so an agent list that arrives before the first
// startCheck() doesn't start a check by itself.
void SetupServerModel::agentListChanged()
{
    Q_EMIT agentsChanged();
    // The list decides which agents are installed, and so wanted; a run under way is left alone.
    if (m_phase != Phase::running && m_checkTask && wantedAgents() != m_checkedFor)
        startCheck();
}

QString SetupServerModel::sandboxWarning() const
{
    const ServerConnection *c = connection();
    return c ? SetupSheetRules::sandboxWarning(c->hello()).value_or(QString()) : QString();
}

// ---- The plan ----

QVariantList SetupServerModel::steps() const
{
    QVariantList rows;
    if (!m_context)
        return rows;
    const bool noSudo = m_context->plan.sudo == QLatin1String("none");
    for (const SetupStep &s : m_context->plan.steps) {
        // Without sudo the admin steps stay in the list, marked as skipped and pointing to the
        // administrator's part, so the reader still sees what the server lacks.
        const bool skipped = s.admin && noSudo;
        rows << QVariantMap{{"id", s.id},
                            {"title", s.title},
                            {"detail", skipped ? setupModelText("For an administrator: see below.") : s.detail},
                            {"admin", s.admin},
                            {"command", s.command},
                            {"skipped", skipped},
                            {"symbol", SetupSheetWords::stepSymbol(s.id)}};
    }
    return rows;
}

QVariantList SetupServerModel::issues() const
{
    QVariantList rows;
    if (!m_context)
        return rows;
    for (const SetupIssue &i : m_context->plan.issues)
        rows << QVariantMap{{"kind", i.kind},
                            {"text", i.text},
                            {"hint", i.hint.value_or(QString())},
                            {"symbol", SetupSheetWords::issueSymbol(i.kind)}};
    return rows;
}

QVariantList SetupServerModel::runningSteps() const
{
    QVariantList rows;
    if (!m_context || m_phase != Phase::running)
        return rows;
    for (const QString &id : SetupSheetRules::stepsToRun(m_context->plan, m_skippedAdmin))
        rows << QVariantMap{{"id", id}, {"title", m_context->plan.step(id)->title}};
    // The service isn't a step of the plan, so its row is added here, last, as run() turns to it
    // after the plan's steps have come back.
    if (m_installingService)
        rows << QVariantMap{
            {"id", AccountServiceSetup::stepID},
            {"title",
             serviceStopped() ? setupModelText("Start the account service") : setupModelText("Install the account service")}};
    return rows;
}

QVariantList SetupServerModel::resultRows() const
{
    QVariantList rows;
    if (!m_context)
        return rows;
    const auto row = [&](const SetupStepResult &r) {
        const SetupStep *step = m_context->plan.step(r.id);
        // The title comes from the plan when it has the step. The service has its own title, and
        // an id known to neither is shown as it is.
        const QString title = step ? step->title : r.id == AccountServiceSetup::stepID ? setupModelText("Account service") : r.id;
        return QVariantMap{{"id", r.id},
                           {"title", title},
                           {"status", r.status},
                           {"message", r.message},
                           {"detail", r.detail.value_or(QString())},
                           {"symbol", SetupSheetWords::resultSymbol(r.status)},
                           {"tint", SetupSheetWords::resultTint(r.status)}};
    };
    for (const SetupStepResult &r : m_results)
        rows << row(r);
    // Skipped admin steps were not sent to the server, so m_results has nothing on them; their
    // rows are made up here from the plan and the flag that run() set.
    if (m_skippedAdmin)
        for (const SetupStep &s : m_context->plan.steps)
            if (s.admin)
                rows << row({s.id, QStringLiteral("skipped"),
                             setupModelText("Skipped: it needs %1's password for sudo.").arg(serverUser()), std::nullopt});
    if (m_serviceResult)
        rows << row(*m_serviceResult);
    return rows;
}

QString SetupServerModel::daemonProblem() const
{
    // The daemon's problem matters here only when the plan would replace or install the daemon;
    // without that step the text stays empty even if the context carries one.
    if (!m_context || !m_context->plan.step(QStringLiteral("daemon")))
        return {};
    return m_context->daemonProblem.value_or(QString());
}

QString SetupServerModel::terminalsWarning() const
{
    const ServerConnection *c = connection();
    if (!c || !m_context || !m_context->plan.step(QStringLiteral("daemon")))
        return {};
    const int live = SetupSheetRules::liveDaemonTerminals(c->terminals());
    return live > 0 ? SetupSheetWords::terminalsWarning(live, serverName()) : QString();
}

QString SetupServerModel::nothingToDo() const
{
    // A service to install, or one that stopped, is something left to do.
    if (!m_context || !m_context->plan.steps.isEmpty() || m_installingService || serviceStopped())
        return {};
    return SetupSheetWords::nothingToDo(serverName(), !m_context->plan.issues.isEmpty() || !sandboxWarning().isEmpty());
}

QString SetupServerModel::adminSection() const
{
    // No admin steps means no section, whatever sudo says. With two such steps, "password" and
    // "none" are passed through, and any other value of sudo comes out as "passwordless".
    if (!m_context || adminStepCount(m_context->plan) == 0)
        return {};
    const QString &sudo = m_context->plan.sudo;
    if (sudo == QLatin1String("password") || sudo == QLatin1String("none"))
        return sudo;
    return QStringLiteral("passwordless");
}

QString SetupServerModel::adminCommands() const
{
    return m_context ? SetupSheetRules::adminCommands(m_context->plan) : QString();
}

bool SetupServerModel::adminHandOff() const
{
    return m_context && m_context->plan.sudo == QLatin1String("none") && !adminCommands().isEmpty();
}

QString SetupServerModel::detailsText() const
{
    return m_context ? SetupSheetRules::detailsText(m_context->plan, m_results, serverName(), serverUser()) : QString();
}

bool SetupServerModel::needsPassword() const
{
    return m_context && SetupSheetRules::needsPassword(m_context->plan);
}

bool SetupServerModel::refused() const
{
    return anyRefused(m_results);
}

// ---- The sudo password ----

void SetupServerModel::setSudoPassword(const QString &value)
{
    if (value == m_sudoPassword)
        return;
    m_sudoPassword = value;
    Q_EMIT passwordChanged();
}

void SetupServerModel::setSaveSudo(bool value)
{
    if (value == m_saveSudo)
        return;
    m_saveSudo = value;
    Q_EMIT passwordChanged();
}

bool SetupServerModel::passwordSaving() const
{
    return m_app && m_app->passwords().enabled();
}

QString SetupServerModel::sudoPrompt() const
{
    if (!m_context)
        return {};
    const ServerConnection *c = connection();
    // The login may be unknown, for instance without a connection, so it is tested before its kind
    // is read; an unknown login counts as not using a key.
    const bool keyLogin = c && c->login() && c->login()->kind == ServerConnection::Login::Kind::key;
    return SetupSheetRules::sudoPromptText(adminStepCount(m_context->plan), keyLogin, serverUser(), serverName());
}

QString SetupServerModel::sudoFooter() const
{
    return SetupSheetWords::sudoFooter(m_usingSaved || (passwordSaving() && m_saveSudo));
}

QString SetupServerModel::retryFooter() const
{
    return SetupSheetWords::retryFooter(m_app && m_app->passwords().saved().contains(m_serverID));
}

void SetupServerModel::setLeavingAdminForLater(bool value)
{
    if (m_leavingAdminForLater == value)
        return;
    // run() reads this flag and leaves the admin steps out even when a password has been typed.
    m_leavingAdminForLater = value;
    Q_EMIT passwordChanged();
}

void SetupServerModel::useDifferentPassword()
{
    // This empties the model's copy and its mark as a saved one. The password kept by
    // ServerPasswords stays there, and a later check that finds the field empty may fill it in
    // again.
    m_usingSaved = false;
    m_sudoPassword.clear();
    Q_EMIT passwordChanged();
}

void SetupServerModel::setShowingCommands(bool value)
{
    if (value == m_showingCommands)
        return;
    m_showingCommands = value;
    Q_EMIT showingCommandsChanged();
}

// ---- Toolbar ----

void SetupServerModel::setServiceFolder(QString folder)
{
    // The folder is replaced before the offer is judged, so an install that can no longer be
    // offered is switched off at once.
    m_serviceFolder = std::move(folder);
    if (!serviceOffered())
        m_installingService = false;
    Q_EMIT serviceChanged();
}

void SetupServerModel::setInstallingService(bool value)
{
    // Only switching on needs the offer; switching off is still allowed once the offer is gone.
    // During a run both are refused, so that runningSteps() keeps showing the row of a service
    // that run() is going to handle.
    if (value == m_installingService || m_phase == Phase::running || (value && !serviceOffered()))
        return;
    m_installingService = value;
    Q_EMIT serviceChanged();
    // With nothing else to run, the choice alone makes "Set Up" worth pressing.
    Q_EMIT phaseChanged();
}

void SetupServerModel::setServiceOnEveryAddress(bool value)
{
    if (value == m_serviceOnEveryAddress || m_phase == Phase::running)
        return;
    m_serviceOnEveryAddress = value;
    Q_EMIT serviceChanged();
    Q_EMIT serverChanged(); // the footer says where it listens
}

QString SetupServerModel::serviceSwitchText() const
{
    return serviceStopped() ? setupModelText("Start the account service on this server again")
                            : setupModelText("Also install the account service on this server");
}

void SetupServerModel::noteService(std::optional<InstalledService> found)
{
    if (found && m_app) {
        const auto record = m_app->store().server(m_serverID);
        found = AccountServiceSetup::choices(*found, AppEnvironment::accountServiceAddress(), record ? record->host : QString(),
                                             m_app->forwards().forwards(m_serverID));
    }
    // The first look takes the service's choices, and so does one that finds it stopped since;
    // other checks leave the person's choices as they are.
    const bool takes = found && (!m_serviceLooked || (!found->running && !serviceStopped()));
    // Both members are overwritten only now, because takes was worked out from their old values. A
    // first look that finds a running service copies where it listens. A second look that finds it
    // running changes no choice, but one that finds it stopped since takes its choices again and
    // switches the service on. A first look that finds nothing also counts as the first.
    m_serviceLooked = true;
    m_installedService = found;
    if (takes) {
        m_serviceOnEveryAddress = found->listen == ServiceListen::everyAddress;
        if (!found->running)
            m_installingService = true;
    }
    Q_EMIT serviceChanged();
    Q_EMIT serverChanged();
}

QString SetupServerModel::serviceFooter() const
{
    // The stopped case goes first because its text describes a service already installed; its port
    // is read from m_installedService, which is there whenever serviceStopped() holds.
    if (serviceStopped())
        return setupModelText("The account service installed on %1 for %2 isn't running (the server restarted, or it "
                              "was ended). Set Up starts it again as it was, on port %3 of %4, with its own "
                              "certificate, and Settings → Account reaches it as before.")
            .arg(serverName(), serverUser())
            .arg(m_installedService->port)
            .arg(m_serviceOnEveryAddress ? setupModelText("every address of the server")
                                         : setupModelText("the server's loopback"));
    if (m_serviceOnEveryAddress)
        return setupModelText("Installs Vantle's account service (vantle-service) on %1 for %2, listening on every "
                              "address of the server, port %3. When this computer reaches it there, Settings → "
                              "Account uses that address, so notifications arrive while Vantle is closed; otherwise "
                              "it reaches the service through this SSH connection. Let only your own computers reach "
                              "that port.")
            .arg(serverName(), serverUser())
            .arg(ServiceInstall::defaultPort);
    // Both names go in through one two-argument arg(), which fills the places in a single pass, so
    // a server name that itself contains "%2" isn't filled in again.
    return setupModelText("Installs Vantle's account service (vantle-service) on %1 for %2, listening on the server's "
                          "loopback only, and sets Settings → Account to reach it through this SSH connection. Other "
                          "devices join the account from there.")
        .arg(serverName(), serverUser());
}

QString SetupServerModel::cancelTitle() const
{
    // A ready plan with no steps and no service to install leaves nothing to cancel, so the button
    // reads "Done" there just as after a finished run.
    const bool done = m_phase == Phase::finished
        || (m_phase == Phase::ready && m_context && m_context->plan.steps.isEmpty() && !m_installingService);
    return done ? setupModelText("Done") : setupModelText("Cancel");
}

bool SetupServerModel::canSetUp() const
{
    // The steps are counted with false, as if no admin step were left out, so an empty password
    // field doesn't disable the button. Whether they are left out is decided in run().
    return m_phase == Phase::ready && m_context
        && (m_installingService || !SetupSheetRules::stepsToRun(m_context->plan, false).isEmpty());
}

// ---- Check and run ----

QCoro::Task<void> SetupServerModel::check()
{
    QPointer<SetupServerModel> self(this);
    // Noted before the first wait, so an agent list that arrives while connecting is compared with
    // the set this check began with and can start a newer check.
    m_checkedFor = wantedAgents();
    setPhase(Phase::checking);
    if (!m_app)
        co_return;
    QPointer<ServerConnection> connection(&m_app->connection(m_serverID));
    const QString name = serverName();
    try {
        if (!connection->state().isLinked())
            co_await connection->connect(false);
        // Either object may have gone while connecting, and the next line uses both.
        if (!self || !connection)
            co_return;
        SetupContext context = co_await connection->setupContext(wantedAgents());
        if (!self)
            co_return;
        // A saved password is fetched only when the plan needs one and the field is empty, so what
        // the user has typed isn't overwritten. m_usingSaved records where it came from, for the
        // footer and for run().
        if (SetupSheetRules::needsPassword(context.plan) && m_sudoPassword.isEmpty() && m_app) {
            if (const auto saved = SetupSheetRules::savedSudoPassword(m_app->passwords(), m_serverID)) {
                m_sudoPassword = *saved;
                m_usingSaved = true;
                Q_EMIT passwordChanged();
            }
        }
        // The account service Set Up installed before, and whether it still runs: a failed look
        // is no failed check.
        std::optional<InstalledService> service;
        try {
            if (connection)
                service = co_await connection->shellOperations().lookAtService();
        } catch (const std::exception &error) {
            qCInfo(lcServers) << "couldn't tell whether the account service runs on a server:" << error.what();
        }
        if (!self)
            co_return;
        // The service, the context and the login offer are filled in before "ready" is announced,
        // since cancelTitle() and canSetUp() combine the phase with the plan and the service
        // choice.
        noteService(service);
        m_context = std::move(context);
        const auto record = m_app ? m_app->store().server(m_serverID) : std::nullopt;
        m_loginOffer.setHost(record ? record->host : QString());
        m_loginOffer.setRefusers(m_context->plan.rootRefusers);
        setPhase(Phase::ready);
    } catch (const std::exception &error) {
        if (self)
            setPhase(Phase::failed, describeConnectionError(error, name));
    }
}

QCoro::Task<void> SetupServerModel::run(SetupContext context)
{
    if (!m_app)
        co_return;
    QPointer<SetupServerModel> self(this);
    // With a plan that needs a password, an empty field or the choice to leave admin steps for
    // later gives true. With a plan that doesn't need one, the result is false whatever the switch
    // says.
    const bool skip = SetupSheetRules::needsPassword(context.plan) && (m_leavingAdminForLater || m_sudoPassword.isEmpty());
    m_skippedAdmin = skip;
    m_results.clear();
    m_serviceResult.reset();
    // The plan being run may be one held back by the question about chats, so it is made the
    // current one again and the rows describe what really runs.
    m_context = context;
    // The service choices are copied before the first wait, so the run finishes with the values it
    // started with even if the members change meanwhile.
    const bool withService = m_installingService;
    const ServiceListen listen = m_serviceOnEveryAddress ? ServiceListen::everyAddress : ServiceListen::loopback;
    const std::optional<InstalledService> found = m_installedService;
    setPhase(Phase::running);
    std::optional<QString> password;
    // Must be copied before the member is cleared below. It stays unset when admin steps are
    // skipped, and then nothing is saved at the end either.
    if (SetupSheetRules::needsPassword(context.plan) && !skip)
        password = m_sudoPassword;
    const bool keep = m_usingSaved || m_saveSudo;
    // The sheet holds no password while the run goes on.
    m_sudoPassword.clear();
    Q_EMIT passwordChanged();
    QPointer<ServerConnection> connection(&m_app->connection(m_serverID));
    const QString name = serverName();
    QList<SetupStepResult> results;
    // May be empty when only the service is wanted; runSetup() is then not called, and results
    // stays empty, which counts as not refused.
    const QStringList toRun = SetupSheetRules::stepsToRun(context.plan, skip);
    try {
        if (!toRun.isEmpty())
            results = co_await connection->runSetup(toRun, wantedAgents(), context, password);
    } catch (const std::exception &error) {
        // A run that throws ends here in "failed": the service isn't touched, the password isn't
        // kept, and m_results stays empty as cleared above.
        if (self)
            setPhase(Phase::failed, describeConnectionError(error, name));
        co_return;
    }
    if (!self || !m_app)
        co_return;
    if (withService) {
        // A service found stopped starts again as it was; another is installed on the port it had.
        // A fresh install moves on from the default port while another program holds it.
        quint16 port = found ? found->port : ServiceInstall::defaultPort;
        // A service found stopped on port 9000 is started on 9000. One found running is installed
        // on 9000 with 0 further ports to try. With none found, the default port and
        // portsAfterDefault are passed, and port, handed over by address, is read again below.
        SetupStepResult service;
        if (found && !found->running)
            service = co_await AccountServiceSetup::start(*m_app, m_serverID, port, listen);
        else
            service = co_await AccountServiceSetup::install(*m_app, m_serverID, m_serviceFolder, port, listen,
                                                            found ? 0 : ServiceInstall::portsAfterDefault, &port);
        if (!self || !m_app)
            co_return;
        m_serviceResult = service;
        // The finding is updated by hand, without another look at the server, so that
        // serviceStopped() and the texts built on it fit at once. Starting from found keeps
        // whatever other fields the look had filled in.
        if (service.status == QLatin1String("done")) {
            InstalledService running = found.value_or(InstalledService{});
            running.running = true;
            running.port = port;
            running.listen = listen;
            running.kept = true;
            m_installedService = running;
            Q_EMIT serviceChanged();
        }
    }
    const bool refusedNow = anyRefused(results);
    // Saving waits for the results, so a password that sudo turned down isn't stored. A password
    // that came from the store counts as one to keep, even with the save switch off.
    if (password && keep && !refusedNow)
        SetupSheetRules::keepSudoPassword(m_app->passwords(), m_serverID, *password);
    // After a refusal the password no longer counts as the saved one, so the next one typed is
    // judged as new.
    if (refusedNow) {
        m_usingSaved = false;
        Q_EMIT passwordChanged();
    }
    // The results are stored before the phase changes, because the rows are read again as soon as
    // the phase is announced.
    m_results = results;
    // The run may have ended with the connection down or gone, so its state is read now; the key
    // offer depends on it as well as on the saved keys and the results.
    const bool connected = connection && connection->state().is(ServerConnection::State::Kind::connected);
    setPhase(shouldOfferApiKeys(m_app->keys(), connected, results) ? Phase::choosingKeys : Phase::finished);
}

void SetupServerModel::startCheck()
{
    // A newer check replaces the one under way, so an outdated plan for another set of agents
    // doesn't arrive later and overwrite the new one.
    if (m_checkTask)
        m_checkTask->cancel();
    // The sheet shows the check at once, before its task gets to run.
    m_checkedFor = wantedAgents();
    // Skipped when a check is already showing. check() sets the phase again when its task runs, so
    // listeners may hear of "checking" twice.
    if (m_phase != Phase::checking)
        setPhase(Phase::checking);
    QPointer<SetupServerModel> self(this);
    m_checkTask = startTask("checking what a server needs", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->check();
    });
}

void SetupServerModel::startRun()
{
    // "finished" is let through so that a plan can be run again, for instance after a refused
    // password; startSetUp() can't do that, because canSetUp() asks for "ready".
    if (!m_context || (m_phase != Phase::ready && m_phase != Phase::finished))
        return;
    QPointer<SetupServerModel> self(this);
    // The task gets its own copy of the context, as m_context may be replaced before the task
    // runs.
    startTask("setting a server up", [self, context = *m_context](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->run(context);
    });
}

void SetupServerModel::startSetUp()
{
    if (!canSetUp())
        return;
    const ServerConnection *c = connection();
    // Only a run that includes the daemon step raises the question, and only while at least one
    // chat is working; otherwise the run starts straight away.
    const bool replacesDaemon = SetupSheetRules::stepsToRun(m_context->plan, false).contains(QStringLiteral("daemon"));
    if (replacesDaemon && c && SetupSheetRules::workingChats(c->sessions()) > 0) {
        // The plan is held as it was when the question was asked, so the answer applies to that
        // plan even if a later check replaces m_context.
        m_stoppingChats = m_context;
        Q_EMIT updateQuestionChanged();
        return;
    }
    startRun();
}

void SetupServerModel::createAgentLogin()
{
    // An offer with a problem of its own can't be carried out. Testing creating() turns a second
    // press away while the first is under way, which works because the flag is set below, before
    // the task starts.
    if (!m_app || !m_loginOffer.shown() || m_loginOffer.creating() || !m_loginOffer.problem().isEmpty()
        || m_phase == Phase::running)
        return;
    const auto record = m_app->store().server(m_serverID);
    if (!record)
        return;
    m_loginOffer.setCreating(true);
    m_loginOffer.setCreateProblem(QString());
    QPointer<SetupServerModel> self(this);
    startTask("making an ordinary login for the agents", [self, server = *record](TaskHandle) -> QCoro::Task<void> {
        if (!self || !self->m_app)
            co_return;
        const QString login = self->m_loginOffer.loginName();
        // The failure is kept as text so that both outcomes pass through the same guard and the
        // same setCreating(false) below.
        QString problem;
        try {
            co_await self->m_app->connection(server.id).shellOperations().createLogin(login, self->m_app->deviceKeyLine());
        } catch (const std::exception &error) {
            problem = describeConnectionError(error, server.name);
        }
        if (!self || !self->m_app)
            co_return;
        self->m_loginOffer.setCreating(false);
        if (!problem.isEmpty()) {
            self->m_loginOffer.setCreateProblem(problem);
            co_return;
        }
        // The same machine as the new login: its host key, group and look carried over; the agents'
        // key choices and AI switch start afresh.
        Server asLogin = server;
        // The new entry needs an id of its own because the old one stays in the store; with the
        // same id, the two couldn't be told apart.
        asLogin.id = QUuid::createUuid();
        asLogin.user = login;
        // A server called "web" with the login "dev" becomes "web (dev)", so the two entries can
        // be told apart in a list.
        asLogin.name = setupModelText("%1 (%2)").arg(server.name, login);
        asLogin.addedAt = Clock::current().now();
        asLogin.storedKeyChoices.reset();
        asLogin.storedAI.reset();
        self->m_app->store().add(asLogin);
        qCInfo(lcServers) << "made an ordinary login for the agents on a server and added the server as it";
        self->m_app->setSetUpRequest(asLogin);
    });
}

QString SetupServerModel::updateQuestionTitle() const
{
    const ServerConnection *c = connection();
    return SetupSheetWords::updateQuestionTitle(c ? SetupSheetRules::workingChats(c->sessions()) : 0, serverName());
}

QString SetupServerModel::updateQuestionMessage() const
{
    const ServerConnection *c = connection();
    return SetupSheetWords::updateQuestionMessage(c ? SetupSheetRules::workingChats(c->sessions()) : 0);
}

void SetupServerModel::updateNow()
{
    if (!m_stoppingChats)
        return;
    // The held plan is copied out and cleared before the task starts, so a second call finds
    // nothing and can't start a second run. It goes straight to run() because startRun() would
    // take m_context instead.
    const SetupContext held = *m_stoppingChats;
    m_stoppingChats.reset();
    Q_EMIT updateQuestionChanged();
    QPointer<SetupServerModel> self(this);
    startTask("setting a server up", [self, held](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->run(held);
    });
}

void SetupServerModel::cancelUpdate()
{
    if (!m_stoppingChats)
        return;
    // Nothing was started while the question was open, so dropping the held plan is enough; the
    // phase is left as it is and Set Up can be pressed again.
    m_stoppingChats.reset();
    Q_EMIT updateQuestionChanged();
}

// ---- The key offer ----

void SetupServerModel::dontSendAny()
{
    // Refused while keys are on their way, so the sheet doesn't report an end before the outcome
    // of the send is known.
    if (m_phase != Phase::choosingKeys || m_keys.sending())
        return;
    setPhase(Phase::finished);
}

QCoro::Task<void> SetupServerModel::sendKeys()
{
    if (m_phase != Phase::choosingKeys || m_keys.sending())
        co_return;
    QPointer<SetupServerModel> self(this);
    const bool sent = co_await m_keys.send(serverName());
    // The phase is tested again because it may have moved on during the send. After a failed send
    // it stays at choosingKeys, where the problem can be read, the choice is still there and
    // another try is possible.
    if (self && sent && m_phase == Phase::choosingKeys)
        setPhase(Phase::finished);
}

void SetupServerModel::startSendingKeys()
{
    QPointer<SetupServerModel> self(this);
    startTask("sending API keys after set-up", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->sendKeys();
    });
}
