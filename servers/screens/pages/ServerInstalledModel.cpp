/*
 * Lists a server's installed agents, taken from the connection, and the other removable items,
 * taken from a removal plan that loadPlan() fetches, and runs updates and removals on them. An
 * agent is removed by a daemon request, or as a plan step when the daemon is too old; items go
 * through removeSetupItems(). Steps that come back with the status "password" wait in m_waiting
 * until removeWaiting() repeats them with a typed one. m_working holds off further removals while
 * one runs.
 */
#include "servers/screens/pages/ServerInstalledModel.h"

#include "agents/AgentUpdate.h"
#include "app/model/AppModel.h"
#include "connection/ServerConnection.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/Versions.h"
#include "servers/access/ServerPasswords.h"

#include <QVariantMap>

#include <algorithm>

ServerInstalledModel::ServerInstalledModel(QObject *parent) : ServerSettingsSection(parent) {}

ServerInstalledModel::~ServerInstalledModel()
{
    // Only the plan load is cancelled here. Removals under way check a QPointer before they touch
    // the model again.
    if (m_load)
        m_load->cancel();
}

void ServerInstalledModel::bound()
{
    ServerConnection *link = connection();
    connect(link, &ServerConnection::agentsChanged, this, &ServerInstalledModel::changed);
    connect(link, &ServerConnection::agentUpdatesChanged, this, &ServerInstalledModel::changed);
    // A state change needs a reload and not just a refresh: loadPlan() does nothing without a
    // linked connection, so it has to run again once there is one.
    connect(link, &ServerConnection::stateChanged, this, &ServerInstalledModel::reload);
    // The plan, results, waiting ids and problem describe the server bound before, so they go
    // before the new load starts.
    m_plan.reset();
    m_results.clear();
    m_waiting.clear();
    m_problem.reset();
    reload();
}

void ServerInstalledModel::reload()
{
    // An older load is cancelled so that two of them don't compete to set m_plan.
    if (m_load)
        m_load->cancel();
    QPointer<ServerInstalledModel> self(this);
    m_load = startTask("loading the removal plan", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->loadPlan();
    });
}

QCoro::Task<void> ServerInstalledModel::loadPlan()
{
    QPointer<ServerInstalledModel> self(this);
    QPointer<ServerConnection> link(connection());
    // Without a linked connection nothing is fetched, and a plan already held stays.
    if (!link || !link->state().isLinked())
        co_return;
    // A preview's plan is made up here, without asking a server.
    if (link->isPreview) {
        m_plan = SetupPlan{{}, {}, QStringLiteral("none"), {}};
        Q_EMIT changed();
        co_return;
    }
    m_loading = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    std::optional<SetupPlan> plan;
    try {
        plan = co_await link->removalPlan();
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may be gone once the plan arrives, so both outcomes are stored only after this
    // check.
    if (!self)
        co_return;
    // A failed load sets the problem and leaves the previous plan in place, so its items stay
    // listed.
    if (failure)
        self->m_problem = self->describe(failure);
    else
        self->m_plan = std::move(plan);
    self->m_loading = false;
    Q_EMIT self->changed();
}

bool ServerInstalledModel::agentRemovalAvailable() const
{
    // The daemon's version is known only from its hello. Until that is there the answer is no, and
    // removeAgent() uses the plan's step if there is one.
    ServerConnection *link = connection();
    return link && link->hello() && versionAtLeast(link->hello()->daemon.version, QString::fromLatin1(agentRemovalSince));
}

QVariantList ServerInstalledModel::agents() const
{
    QVariantList out;
    ServerConnection *link = connection();
    if (!link)
        return out;
    const bool removable = agentRemovalAvailable();
    for (const AgentInfo &agent : link->agents()) {
        if (!agent.installed)
            continue;
        // value() needs something to return for an agent with no entry. The has flag tells that
        // default from a real update, so such an agent gets an empty note and isn't shown as
        // updating.
        const auto update = link->agentUpdates().value(agent.id, AgentUpdate::updated(std::nullopt));
        const bool has = link->agentUpdates().contains(agent.id);
        const bool updating = has && update.kind == AgentUpdate::Kind::updating;
        // canRemove holds when either way is open: the daemon's own removal, or a plan step that
        // carries the agent's id. canUpdate needs the "tested" mark and no update under way.
        out << QVariantMap{{QStringLiteral("id"), agent.id},
                           {QStringLiteral("name"), agent.name},
                           {QStringLiteral("version"), agent.version.value_or(QString())},
                           {QStringLiteral("note"), has ? update.message(agent.name).value_or(QString()) : QString()},
                           {QStringLiteral("updating"), updating},
                           {QStringLiteral("canUpdate"), !updating && agent.update == QStringLiteral("tested")},
                           {QStringLiteral("canRemove"), removable || step(agent.id).has_value()}};
    }
    return out;
}

QVariantList ServerInstalledModel::items() const
{
    QVariantList out;
    if (!m_plan)
        return out;
    ServerConnection *link = connection();
    // With no connection the agent list is empty, so no step is filtered out of the plan.
    for (const SetupStep &item : shownItems(*m_plan, link ? link->agents() : QList<AgentInfo>()))
        out << QVariantMap{{QStringLiteral("id"), item.id},
                           {QStringLiteral("title"), item.title},
                           {QStringLiteral("detail"), item.detail},
                           {QStringLiteral("command"), item.command},
                           {QStringLiteral("showingCommand"), m_showingCommand.contains(item.id)}};
    return out;
}

QList<SetupStep> ServerInstalledModel::shownItems(const SetupPlan &plan, const QList<AgentInfo> &agents)
{
    QList<SetupStep> out;
    // A step with the id of an installed agent is left out, since agents() already has a row for
    // it. Given steps "x" and "y" and an installed agent "x", only "y" is listed; if "x" is known
    // but not installed, both are.
    for (const SetupStep &item : plan.steps)
        if (std::none_of(agents.begin(), agents.end(),
                         [&](const AgentInfo &agent) { return agent.installed && agent.id == item.id; }))
            out << item;
    return out;
}

bool ServerInstalledModel::empty() const
{
    // The first load is ruled out, so lists that are still waiting for their answer aren't taken
    // for a server with nothing installed.
    return !firstLoad() && agents().isEmpty() && items().isEmpty();
}

std::optional<SetupStep> ServerInstalledModel::step(const QString &id) const
{
    // Searches the whole plan, including steps that shownItems() leaves out, because agents() and
    // removeAgent() look up an agent's own step here.
    if (m_plan)
        for (const SetupStep &item : m_plan->steps)
            if (item.id == id)
                return item;
    return std::nullopt;
}

QVariantList ServerInstalledModel::results() const
{
    QVariantList out;
    for (const SetupStepResult &result : m_results) {
        // A step that is done and has nothing to say gets no row; one that is done with a message
        // still does.
        if (result.status == QStringLiteral("done") && result.message.isEmpty())
            continue;
        // The plan is loaded again after a removal and may no longer hold the step, in which case
        // the id serves as the title.
        const auto item = step(result.id);
        out << QVariantMap{{QStringLiteral("id"), result.id},
                           {QStringLiteral("title"), item ? item->title : result.id},
                           {QStringLiteral("status"), result.status},
                           {QStringLiteral("message"), result.message},
                           {QStringLiteral("detail"), result.detail.value_or(QString())}};
    }
    return out;
}

QString ServerInstalledModel::passwordPrompt() const
{
    const auto record = server();
    return tr("Password for ") + (record ? record->user : QString());
}

QString ServerInstalledModel::confirmTitle(const QString &kind, const QString &id) const
{
    // The id stays as the name when no agent or plan step matches it.
    QString what = id;
    if (kind == QStringLiteral("agent")) {
        if (ServerConnection *link = connection())
            for (const AgentInfo &agent : link->agents())
                if (agent.id == id)
                    what = agent.name;
    } else if (const auto item = step(id)) {
        what = item->title;
    }
    return tr("Remove ") + what + tr(" from ") + serverName() + QLatin1Char('?');
}

QString ServerInstalledModel::confirmMessage(const QString &kind, const QString &id) const
{
    if (kind == QStringLiteral("agent"))
        return tr("Its chats stay; using them again installs it again.");
    const auto item = step(id);
    // A step that isn't in the plan counts as needing no administrator.
    return itemMessage(item && item->admin, id);
}

QString ServerInstalledModel::itemMessage(bool admin, const QString &id)
{
    // The two sentences are independent: either, both or neither may apply, and with neither the
    // message is empty.
    QStringList sentences;
    if (admin)
        sentences << tr("This needs an administrator's password (sudo).");
    if (id == QStringLiteral("bubblewrap"))
        sentences << tr("To run agents unsandboxed but keep bubblewrap, turn off Sandbox agents instead.");
    return sentences.join(QLatin1Char(' '));
}

void ServerInstalledModel::toggleCommand(const QString &id)
{
    // remove() tells whether the id was in the set, so this one call hides a shown command or
    // leads to the insert that shows it.
    if (!m_showingCommand.remove(id))
        m_showingCommand.insert(id);
    Q_EMIT changed();
}

void ServerInstalledModel::updateAgent(const QString &id)
{
    // The task holds the connection and not the model, so closing the page doesn't stop an update
    // from starting or going on.
    QPointer<ServerConnection> link(connection());
    startTask("updating an agent", [link, id](TaskHandle) -> QCoro::Task<void> {
        if (link)
            co_await link->updateAgent(id);
    });
}

void ServerInstalledModel::removeAgent(const QString &id)
{
    if (m_working)
        return;
    // A daemon too old to remove agents: the removal plan's item for it, over SSH.
    if (!agentRemovalAvailable() && step(id)) {
        removeItem(id);
        return;
    }
    QPointer<ServerInstalledModel> self(this);
    startTask("removing an agent", [self, id](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->removeAgentNow(id);
    });
}

// The id is taken by value, because a reference parameter of a coroutine could dangle after the
// first co_await.
QCoro::Task<void> ServerInstalledModel::removeAgentNow(QString id)
{
    QPointer<ServerInstalledModel> self(this);
    QPointer<ServerConnection> link(connection());
    // Stays set across the awaits below, and meanwhile removeAgent(), removeItem() and
    // removeWaiting() return without doing anything.
    m_working = true;
    m_problem.reset();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so a missing connection is described to the person like a failed
        // request.
        if (!link)
            throw CoreError::notConnected();
        // Built apart from the co_await: g++ 12 destroys a temporary made inside one twice.
        const DaemonMethods::AgentParams params{id};
        co_await link->request<DaemonMethods::AgentsUninstall::Reply>(QString::fromLatin1(DaemonMethods::AgentsUninstall::name),
                                                                      params);
        // The connection may have been destroyed while the request waited, so it is checked again
        // before use.
        if (link)
            co_await link->refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->m_problem = self->describe(failure);
    self->m_working = false;
    Q_EMIT self->changed();
}

void ServerInstalledModel::removeItem(const QString &id)
{
    if (m_working)
        return;
    QPointer<ServerInstalledModel> self(this);
    const QStringList ids{id};
    // The empty password makes removeItemsNow() look for a saved one; only removeWaiting() passes
    // on typed text.
    startTask("removing an installed item", [self, ids](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->removeItemsNow(ids, QString());
    });
}

void ServerInstalledModel::removeWaiting(const QString &password)
{
    if (m_working || m_waiting.isEmpty())
        return;
    QPointer<ServerInstalledModel> self(this);
    // The ids are copied, since the run rebuilds m_waiting from its own results.
    const QStringList ids = m_waiting;
    startTask("removing installed items", [self, ids, password](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->removeItemsNow(ids, password);
    });
}

QCoro::Task<void> ServerInstalledModel::removeItemsNow(QStringList ids, QString typed)
{
    QPointer<ServerInstalledModel> self(this);
    QPointer<ServerConnection> link(connection());
    m_working = true;
    m_problem.reset();
    Q_EMIT changed();
    // The typed password first; else the saved record's sudo password (it may be empty).
    std::optional<QString> password;
    // Without an app or a saved record the password stays unset, which is passed on as no password
    // and not as an empty one.
    if (!typed.isEmpty()) {
        password = typed;
    } else if (app()) {
        // This try is separate from the removal's, so trouble with the saved password doesn't stop
        // the removal itself.
        try {
            if (const auto saved = app()->passwords().read(serverID()))
                password = saved->sudo;
        } catch (const SavedPasswordProblem &) {
            // An unreadable saved password counts as none: the removal asks for one.
            password.reset();
        }
    }
    std::exception_ptr failure;
    QList<SetupStepResult> results;
    try {
        if (!link)
            throw CoreError::notConnected();
        results = co_await link->removeSetupItems(ids, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed run leaves m_results and m_waiting as they were, so items that waited for a
    // password can be tried again.
    if (failure) {
        self->m_problem = self->describe(failure);
        self->m_working = false;
        Q_EMIT self->changed();
        co_return;
    }
    self->m_results = results;
    // The list is rebuilt on each completed run. If three steps come back as "done", "password"
    // and "password", the last two ids wait; a run with no such status leaves it empty.
    self->m_waiting.clear();
    for (const SetupStepResult &result : results)
        if (result.status == QStringLiteral("password"))
            self->m_waiting << result.id;
    // The results appear before the plan is fetched again, while m_working still holds off another
    // removal.
    Q_EMIT self->changed();
    co_await self->loadPlan();
    // loadPlan() awaits the server too, so the model has to be checked once more before m_working
    // is cleared.
    if (!self)
        co_return;
    self->m_working = false;
    Q_EMIT self->changed();
}
