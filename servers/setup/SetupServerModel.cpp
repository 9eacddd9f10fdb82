/*
 * Takes one server through set-up: check() fetches a plan, run() carries it out, and every move
 * between phases goes through setPhase(). Lists and texts are worked out on demand from the stored
 * plan and results, and views reread them on phaseChanged(). Both coroutines can outlive the
 * model, so they test a guarded pointer after waiting before they touch members. The sudo password
 * sits in the model only until a run takes it.
 */
#include "servers/setup/SetupServerModel.h"

#include "app/model/AppModel.h"
#include "core/Log.h"
#include "daemon/ServerConnection.h"
#include "daemon/SetupKeyOffer.h"
#include "daemon/wire/AgentInfo.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/setup/SetupSheetRules.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>

SetupServerModel::SetupServerModel(AppModel &app, QUuid serverID, QStringList chosen, QObject *parent)
    : QObject(parent), m_app(&app), m_serverID(serverID), m_chosen(std::move(chosen))
{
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
    // Not reached for the listed phases. The switch has no default, so a compiler can warn when a
    // new phase lacks its name.
    return {};
}

// Steps, issues and results are all notified by phaseChanged(), so store new data before calling
// this. Leaving out the failure clears the one from an earlier attempt.
void SetupServerModel::setPhase(Phase phase, QString failure)
{
    m_phase = phase;
    m_failure = std::move(failure);
    Q_EMIT phaseChanged();
}

// Looked up on each call, so a renamed server shows its new name. It is empty once the app model
// or the server's record is gone.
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

QVariantList SetupServerModel::steps() const
{
    QVariantList rows;
    if (!m_context)
        return rows;
    // With sudo "none" the Admin steps stay in the list but are marked skipped, in line with
    // stepsToRun(), which leaves them out.
    const bool noSudo = m_context->plan.sudo == QLatin1String("none");
    for (const SetupStep &s : m_context->plan.steps)
        rows << QVariantMap{{"id", s.id}, {"title", s.title}, {"detail", s.detail}, {"admin", s.admin},
                            {"command", s.command}, {"skipped", s.admin && noSudo}};
    return rows;
}

QVariantList SetupServerModel::issues() const
{
    QVariantList rows;
    if (!m_context)
        return rows;
    for (const SetupIssue &i : m_context->plan.issues)
        rows << QVariantMap{{"kind", i.kind}, {"text", i.text}, {"hint", i.hint.value_or(QString())}};
    return rows;
}

QVariantList SetupServerModel::resultRows() const
{
    QVariantList rows;
    if (!m_context)
        return rows;
    const auto row = [&](const SetupStepResult &r) {
        // A result whose id isn't in the plan still gets a row, with the id as its title.
        const SetupStep *step = m_context->plan.step(r.id);
        return QVariantMap{{"id", r.id}, {"title", step ? step->title : r.id}, {"status", r.status}, {"message", r.message},
                           {"detail", r.detail.value_or(QString())}};
    };
    for (const SetupStepResult &r : m_results)
        rows << row(r);
    // stepsToRun() left these steps out, so they have no result of their own and the rows are made
    // up here. A plan with sudo "none" never sets this flag, because needsPassword() is false for
    // it.
    if (m_skippedAdmin)
        for (const SetupStep &s : m_context->plan.steps)
            if (s.admin)
                rows << row({s.id, QStringLiteral("skipped"),
                             QCoreApplication::translate("SetupServerView", "Skipped: it needs %1's password for sudo.").arg(serverUser()),
                             std::nullopt});
    return rows;
}

QString SetupServerModel::daemonProblem() const
{
    return m_context ? m_context->daemonProblem.value_or(QString()) : QString();
}

QString SetupServerModel::adminCommands() const
{
    return m_context ? SetupSheetRules::adminCommands(m_context->plan) : QString();
}

QString SetupServerModel::detailsText() const
{
    return m_context ? SetupSheetRules::detailsText(m_context->plan, m_results, serverName(), serverUser()) : QString();
}

bool SetupServerModel::needsPassword() const
{
    return m_context && SetupSheetRules::needsPassword(m_context->plan);
}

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

void SetupServerModel::useDifferentPassword()
{
    // From here on, whether the next password is kept depends on m_saveSudo alone.
    m_usingSaved = false;
    m_sudoPassword.clear();
    Q_EMIT passwordChanged();
}

// The order comes from the agent list, not from m_chosen, and a chosen id that isn't in the list
// is dropped. With claude installed, codex not installed and only codex chosen, the result is
// claude, codex.
QStringList SetupServerModel::wantedAgents() const
{
    QList<std::pair<QString, bool>> agents; // id, installed
    if (m_app)
        for (const AgentInfo &a : m_app->connection(m_serverID).agents())
            agents << std::make_pair(a.id, a.installed);
    // None of these counts as installed, so before a daemon lists its agents only the chosen ones
    // are wanted.
    if (agents.isEmpty())
        agents = {{QStringLiteral("claude"), false}, {QStringLiteral("codex"), false}, {QStringLiteral("opencode"), false}};
    QStringList wanted;
    for (const auto &[id, installed] : agents)
        if (installed || m_chosen.contains(id))
            wanted << id;
    return wanted;
}

void SetupServerModel::setChosen(QStringList chosen)
{
    const QStringList before = wantedAgents();
    m_chosen = std::move(chosen);
    // Compares the resulting agents rather than the choice: ticking an agent that is already
    // installed changes nothing in the plan, so no new check is needed.
    if (wantedAgents() != before)
        startCheck();
}

QCoro::Task<void> SetupServerModel::check()
{
    QPointer<SetupServerModel> self(this);
    setPhase(Phase::checking);
    if (!m_app)
        co_return;
    QPointer<ServerConnection> connection(&m_app->connection(m_serverID));
    // Read before the waits, so the error text can still name the server if its record is removed
    // meanwhile.
    const QString name = serverName();
    try {
        if (!connection->state().isLinked())
            co_await connection->connect(false);
        // Either object may have been deleted while connecting.
        if (!self || !connection)
            co_return;
        SetupContext context = co_await connection->setupContext(wantedAgents());
        if (!self)
            co_return;
        // A typed password is left alone; the saved one only fills an empty field.
        if (SetupSheetRules::needsPassword(context.plan) && m_sudoPassword.isEmpty() && m_app) {
            if (const auto saved = SetupSheetRules::savedSudoPassword(m_app->passwords(), m_serverID)) {
                m_sudoPassword = *saved;
                m_usingSaved = true;
                Q_EMIT passwordChanged();
            }
        }
        // Stored before the phase changes, since phaseChanged() makes the views read the steps at
        // once.
        m_context = std::move(context);
        setPhase(Phase::ready);
    } catch (const std::exception &error) {
        if (self)
            setPhase(Phase::failed, describeConnectionError(error, name));
    }
}

QCoro::Task<void> SetupServerModel::run()
{
    if (!m_context || !m_app)
        co_return;
    QPointer<SetupServerModel> self(this);
    // A copy, because a check that ends during the run may replace m_context; the run and its
    // follow-up must work from one plan.
    const SetupContext context = *m_context;
    // An empty password means skipping the Admin steps, not trying sudo with an empty one.
    const bool skip = SetupSheetRules::needsPassword(context.plan) && m_sudoPassword.isEmpty();
    m_skippedAdmin = skip;
    m_results.clear();
    setPhase(Phase::running);
    std::optional<QString> password;
    if (SetupSheetRules::needsPassword(context.plan) && !skip)
        password = m_sudoPassword;
    // Worked out before the wait, while both flags still describe this password. One taken from
    // the saved record counts as kept whatever the save switch says.
    const bool keep = m_usingSaved || m_saveSudo;
    // The local copy above serves the run; the field is already empty while the steps are under
    // way.
    m_sudoPassword.clear();
    Q_EMIT passwordChanged();
    QPointer<ServerConnection> connection(&m_app->connection(m_serverID));
    const QString name = serverName();
    QList<SetupStepResult> results;
    try {
        results = co_await connection->runSetup(SetupSheetRules::stepsToRun(context.plan, skip), wantedAgents(), context, password);
    } catch (const std::exception &error) {
        if (self)
            setPhase(Phase::failed, describeConnectionError(error, name));
        co_return;
    }
    if (!self || !m_app)
        co_return;
    // A step status of "password" means sudo refused it. One such result is enough to keep the
    // password from being saved and to stop treating it as the saved one.
    const bool refused = std::any_of(results.begin(), results.end(),
                                     [](const SetupStepResult &r) { return r.status == QLatin1String("password"); });
    if (password && keep && !refused)
        SetupSheetRules::keepSudoPassword(m_app->passwords(), m_serverID, *password);
    if (refused) {
        m_usingSaved = false;
        Q_EMIT passwordChanged();
    }
    m_results = results;
    // A connection object that has gone counts as not connected.
    const bool connected = connection && connection->state().is(ServerConnection::State::Kind::connected);
    setPhase(shouldOfferApiKeys(m_app->keys(), connected, results) ? Phase::choosingKeys : Phase::finished);
}

void SetupServerModel::startCheck()
{
    // Without this, an older check could finish last and put its outdated plan over the newer one.
    if (m_checkTask)
        m_checkTask->cancel();
    QPointer<SetupServerModel> self(this);
    m_checkTask = startTask("checking what a server needs", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->check();
    });
}

// The handle isn't stored in m_checkTask, so the cancel in startCheck() doesn't reach a run.
void SetupServerModel::startRun()
{
    QPointer<SetupServerModel> self(this);
    startTask("setting a server up", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->run();
    });
}
