/*
 * Builds the menu as a flat list of rows from a snapshot of the session, the server and what has
 * been loaded, and acts on a row by its index in that list. The static rows function does the
 * building; the view, the arrow keys and the choose and toggle calls each rebuild the list from
 * current state instead of keeping one. start fills the other agents' options one request at a
 * time and emits rowsChanged around each. Choices then become a config change on the session, a
 * request for a credential, or a signal to the owner.
 */
#include "chat/controls/ModelMenu.h"

#include "agents/AgentConnectState.h"
#include "agents/AgentDisplayName.h"
#include "chat/controls/ControlsServer.h"
#include "chat/controls/ModelGroups.h"
#include "chat/session/SessionModel.h"
#include "core/Log.h"
#include "core/TaskHandle.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace {

using Row = ModelMenu::Row;
using Kind = ModelMenu::Row::Kind;

// The helpers here are free functions without tr(), so they name the class's translation context
// themselves.
QString modelMenuText(const char *text)
{
    return QCoreApplication::translate("ModelMenu", text);
}

// The pointer leads into the given list and is good only while that list lives unchanged. An id
// that is not listed gives null, which can happen even for the chat's own agent.
const AgentInfo *listed(const QList<AgentInfo> &agents, const QString &id)
{
    for (const AgentInfo &agent : agents) {
        if (agent.id == id)
            return &agent;
    }
    return nullptr;
}

// The category decides first, over the whole list; an option with id "model" but some other
// category is not taken by either pass.
std::optional<ConfigOption> firstModelOption(const QList<ConfigOption> &options)
{
    for (const ConfigOption &option : options) {
        if (option.category && *option.category == QLatin1String("model"))
            return option;
    }
    // An agent that names no categories still calls its model choice "model".
    for (const ConfigOption &option : options) {
        if (!option.category && option.id == QLatin1String("model"))
            return option;
    }
    return std::nullopt;
}

Row heading(const QString &id, const std::optional<QString> &name, const AgentInfo *agent)
{
    Row row;
    row.kind = Kind::agentHeading;
    row.letters = agentLetters(id);
    row.title = name && !name->isEmpty() ? *name : agentDisplayName(id);
    if (agent && agent->provider)
        row.title += QStringLiteral(" · Custom Provider");
    row.agent = id;
    return row;
}

// The heading and models of one agent; `own` for the chat's agent.
void section(QList<Row> &out, const ModelMenu::Inputs &in, const QString &id, const std::optional<QString> &name,
             const std::optional<ConfigOption> &option, bool own)
{
    const AgentInfo *agent = listed(in.agents, id);
    out.append(heading(id, name, agent));
    // Being keyless implies that agent is not null, which the calls to planOrKeyHint below rely
    // on. The chat's own agent is not treated as keyless, whatever needsKey would say of it.
    const bool keyless = !own && agent && ModelMenu::needsKey(*agent);
    // A missing option and an option without a list both give no choices. Inside the loop over
    // choices, option is therefore known to be set.
    const auto choices = option && option->options ? *option->options : QList<ConfigOption::Choice>();
    const auto groups = ModelGroups::groups(choices, id);
    QSet<QString> groupNames;
    for (const auto &group : groups) {
        groupNames.insert(group.name);
        // "opencode" shows its provider heading even for a single group; other agents have one
        // unnamed group and so get no heading.
        if (groups.size() > 1 || id == QLatin1String("opencode")) {
            Row row;
            row.kind = Kind::groupHeading;
            row.title = ModelGroups::providerTitle(group.name);
            row.letters = ModelGroups::providerLetters(group.name);
            out.append(row);
        }
        for (const auto &choice : group.choices) {
            Row row;
            row.kind = Kind::choice;
            row.title = ModelGroups::label(choice);
            row.detail = keyless ? planOrKeyHint(*agent) : ModelGroups::detail(choice).value_or(QString());
            row.selected = own && option->isCurrent(choice.value);
            // While the chat is working, its own models can still be chosen but those of other
            // agents cannot.
            row.enabled = own || !in.isWorking;
            // Dimmed does not mean disabled: choosing such a row asks for the credential instead
            // of switching.
            row.dimmed = keyless;
            row.agent = id;
            row.optionID = option->id;
            row.value = choice.value;
            row.modelName = choice.name;
            out.append(row);
        }
    }
    if (own && id == QLatin1String("opencode")) {
        const auto more = moreProviders(groupNames, in.hasKeys);
        if (!more.isEmpty()) {
            Row row;
            row.kind = Kind::more;
            row.title = modelMenuText("More providers…");
            out.append(row);
            if (in.showingMore) {
                for (const auto &provider : more) {
                    Row p;
                    p.kind = Kind::provider;
                    p.title = provider.provider.name + QStringLiteral(": ")
                        + (provider.hasKeys ? modelMenuText("Choose a key") : modelMenuText("Add a key"));
                    p.envName = provider.provider.envName;
                    // A provider row carries the provider's name in modelName, and choose passes
                    // it on as the name in addKey or chooseKey.
                    p.modelName = provider.provider.name;
                    p.hasKeys = provider.hasKeys;
                    p.dimmed = !provider.hasKeys;
                    out.append(p);
                }
            }
        }
    }
    // This tests for the option itself, so an own agent that has the option with an empty list
    // does not get this row.
    if (own && !option) {
        Row row;
        row.kind = Kind::noModels;
        row.title = modelMenuText("This agent doesn't offer a choice of model.");
        out.append(row);
    }
    // Another agent that lists no models before a chat of its own starts (Codex): a chat with it
    // starts on its default model.
    if (!own && choices.isEmpty()) {
        // optionID and value stay empty in this row, and switchAgent passes them on that way.
        Row row;
        row.kind = Kind::choice;
        row.title = modelMenuText("Default model");
        row.detail = keyless ? planOrKeyHint(*agent) : modelMenuText("The model the agent picks");
        row.enabled = !in.isWorking;
        row.dimmed = keyless;
        row.agent = id;
        out.append(row);
    }
}

Row divider()
{
    // A default Row has the kind divider.
    return Row{};
}

} // namespace

// Only the agent itself is judged here; that it is not the chat's own is for the callers to check.
// A custom provider settles the matter without looking at the connect state.
bool ModelMenu::needsKey(const AgentInfo &agent)
{
    return !agent.provider && connectState(agent) == AgentConnectState::missing;
}

QList<AgentInfo> ModelMenu::otherAgents(const QList<AgentInfo> &agents, const QString &chatAgent)
{
    QList<AgentInfo> out;
    for (const AgentInfo &agent : agents) {
        if (agent.installed && agent.id != chatAgent)
            out.append(agent);
    }
    return out;
}

// The result depends on the inputs alone, so an index stays meaningful as long as the same inputs
// are used. The order is the chat's agent, the other agents each after a divider, then the
// switches.
QList<ModelMenu::Row> ModelMenu::rows(const Inputs &in)
{
    QList<Row> out;
    const AgentInfo *own = listed(in.agents, in.info.agent);
    section(out, in, in.info.agent, own ? std::optional<QString>(own->name) : std::nullopt,
            in.info.option(QStringLiteral("model")), true);
    for (const AgentInfo &agent : otherAgents(in.agents, in.info.agent)) {
        out.append(divider());
        const auto loaded = in.others.constFind(agent.id);
        // The hint wins over the loading row, so a keyless agent shows it even while its models
        // are being fetched. Once they have arrived, the agent gets a full section with dimmed
        // models instead.
        if (needsKey(agent) && loaded == in.others.constEnd()) {
            out.append(heading(agent.id, agent.name, &agent));
            Row row;
            row.kind = Kind::hint;
            row.title = planOrKeyHint(agent);
            row.dimmed = true;
            row.agent = agent.id;
            out.append(row);
        } else if (loaded != in.others.constEnd()) {
            section(out, in, agent.id, agent.name, firstModelOption(*loaded), false);
        } else {
            out.append(heading(agent.id, agent.name, &agent));
            Row row;
            row.kind = in.loading.contains(agent.id) ? Kind::loading : Kind::unavailable;
            row.title = row.kind == Kind::loading ? modelMenuText("Loading models…") : modelMenuText("Models unavailable");
            row.agent = agent.id;
            out.append(row);
        }
    }
    // Gathered apart from the result, so that the divider above them is added only when there is
    // at least one switch.
    QList<Row> toggles;
    for (const ConfigOption &option : in.info.config) {
        if (!option.category || *option.category != QLatin1String("model_config") || !option.isToggle())
            continue;
        Row row;
        row.kind = Kind::toggle;
        // The "fast" switch gets translated texts of the menu's own; other switches show the name
        // and description the agent sent.
        const bool fast = option.id == QLatin1String("fast");
        row.title = fast ? modelMenuText("Fast mode") : option.name;
        row.detail = fast ? modelMenuText("Quicker, uses more") : option.description.value_or(QString());
        row.selected = option.isOn();
        row.optionID = option.id;
        toggles.append(row);
    }
    if (!toggles.isEmpty()) {
        out.append(divider());
        out.append(toggles);
    }
    return out;
}

ModelMenu::ModelMenu(SessionModel *model, ControlsServer *server, bool opensMore, QObject *parent)
    : QObject(parent), m_model(model), m_server(server), m_showingMore(opensMore)
{
    if (model)
        connect(model, &SessionModel::infoChanged, this, &ModelMenu::rowsChanged);
    if (server)
        connect(server, &ControlsServer::changed, this, &ModelMenu::rowsChanged);
}

ModelMenu::~ModelMenu()
{
    // The loader tests its handle after each request and then leaves without touching this menu's
    // members.
    m_loader.cancel();
}

ModelMenu::Inputs ModelMenu::inputs() const
{
    Inputs in;
    if (m_model) {
        in.info = m_model->info();
        in.isWorking = m_model->isWorking();
    }
    if (m_server) {
        in.agents = m_server->agents();
        QPointer<ControlsServer> server = m_server;
        // The function holds a guarded pointer, so a snapshot may outlive the server; it then
        // reports no keys.
        in.hasKeys = [server](const QString &env) { return server && server->keysFor(env) > 0; };
    }
    in.others = m_others;
    in.loading = m_loading;
    in.showingMore = m_showingMore;
    return in;
}

QList<ModelMenu::Row> ModelMenu::rows() const
{
    return rows(inputs());
}

// The view gets only what it draws. Agent, option and value stay here, and the view refers to a
// row by its index.
QVariantList ModelMenu::rowsForView() const
{
    // Indexed by the number of the row's kind, so the names must stand in the order of Row::Kind.
    // A new kind needs its name at the same position, or rows would get a wrong name or read past
    // the end.
    static const char *const kinds[] = {"agentHeading", "groupHeading", "choice", "hint", "loading", "unavailable",
                                        "noModels",     "divider",      "toggle", "more", "provider"};
    QVariantList out;
    for (const Row &row : rows()) {
        out.append(QVariantMap{{"kind", QString::fromLatin1(kinds[int(row.kind)])},
                               {"title", row.title},
                               {"detail", row.detail},
                               {"letters", row.letters},
                               {"selected", row.selected},
                               {"enabled", row.enabled},
                               {"dimmed", row.dimmed}});
    }
    return out;
}

void ModelMenu::start()
{
    if (!m_model || !m_server)
        return;
    // The ids are copied because the server's list may change while requests are pending. An agent
    // that appears later is not part of this run.
    QList<QString> ids;
    for (const AgentInfo &agent : otherAgents(m_server->agents(), m_model->info().agent))
        ids.append(agent.id);
    QPointer<ModelMenu> self(this);
    // A second start replaces the running load; agents already in m_others are skipped below and
    // keep their models.
    m_loader.cancel();
    m_loader = startTask("model menu loading", [self, ids](TaskHandle handle) -> QCoro::Task<void> {
        for (const QString &id : ids) {
            if (!self || handle.isCancelled() || !self->m_server)
                co_return;
            if (self->m_others.contains(id))
                continue;
            self->m_loading.insert(id);
            Q_EMIT self->rowsChanged();
            // Stays empty only when the request throws. An empty list is a valid answer and leads
            // to the "Default model" row, not to "Models unavailable".
            std::optional<QList<ConfigOption>> options;
            try {
                QCoro::Task<QList<ConfigOption>> request = self->m_server->agentOptions(id);
                options = co_await std::move(request);
            } catch (const std::exception &error) {
                // The agent shows "Models unavailable"; the menu reports nothing else.
                qCInfo(lcChat) << "model menu: options of" << id << "could not be read:" << error.what();
            }
            // The menu may have been destroyed or the load cancelled during the wait, so this must
            // come before any use of self.
            if (!self || handle.isCancelled())
                co_return;
            // The result is stored and the loading mark removed before the one signal, so the view
            // does not see a state in between.
            if (options)
                self->m_others.insert(id, *options);
            else
                self->m_others.remove(id);
            self->m_loading.remove(id);
            Q_EMIT self->rowsChanged();
        }
    });
}

void ModelMenu::awaitCredential(const QString &agent)
{
    // The members can still be used after this signal, because the owning control deletes its menu
    // through the event loop.
    Q_EMIT done();
    if (!m_model)
        return;
    m_model->setAwaitingCredential(agent);
    m_model->setProblem(std::nullopt);
}

void ModelMenu::choose(int index)
{
    // One snapshot serves both the rows and the lookups below, so the row, its agent and the
    // current option agree with each other.
    const Inputs in = inputs();
    const QList<Row> all = rows(in);
    if (index < 0 || index >= all.size() || !m_model)
        return;
    const Row row = all.at(index);
    switch (row.kind) {
    case Kind::hint:
        awaitCredential(row.agent);
        return;
    case Kind::more:
        m_showingMore = !m_showingMore;
        Q_EMIT rowsChanged();
        return;
    case Kind::provider:
        // These signals go out without done(), as the control closes the popover itself before it
        // starts a sheet.
        if (row.hasKeys)
            Q_EMIT chooseKey(row.envName, row.modelName);
        else
            Q_EMIT addKey(row.envName, row.modelName);
        return;
    case Kind::choice:
        break;
    default:
        return;
    }
    if (!row.enabled)
        return;
    const AgentInfo *agent = listed(in.agents, row.agent);
    // Reached when a keyless agent's models were loaded: its rows are enabled though dimmed, and
    // the missing credential has to come before a switch.
    if (row.agent != in.info.agent && agent && needsKey(*agent)) {
        awaitCredential(row.agent);
        return;
    }
    if (row.agent == in.info.agent) {
        const auto option = in.info.option(QStringLiteral("model"));
        // Choosing the current model again sends nothing to the session but still closes the menu.
        if (option && !option->isCurrent(row.value))
            setConfig(*option, row.value);
        Q_EMIT done();
        return;
    }
    if (!agent)
        return; // gone from the server's list: nothing to switch to
    // No done() here either: the control closes the popover and then passes the switch on.
    Q_EMIT switchAgent(row.agent, row.optionID, row.value, row.modelName);
}

// The arrow keys stop only at these rows, so they pass over headings, dividers and switches.
bool ModelMenu::choosable(const Row &row)
{
    switch (row.kind) {
    case Kind::choice:
        return row.enabled;
    case Kind::hint:
    case Kind::more:
    case Kind::provider:
        return true;
    default:
        return false;
    }
}

void ModelMenu::moveHighlight(int step)
{
    const QList<Row> all = rows();
    int at = m_highlighted;
    // An index left beyond the end after the rows shrank counts as no highlight.
    if (at < 0 || at >= all.size()) {
        // From the chosen model, else from just outside the end it moves from.
        at = -1;
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i).kind == Kind::choice && all.at(i).selected)
                at = i;
        if (at >= 0) {
            setHighlighted(at);
            return;
        }
        // With 5 rows, moving up starts from 5 and tries row 4 first; moving down starts from -1
        // and tries row 0.
        at = step > 0 ? -1 : int(all.size());
    }
    // Only the sign of step matters. There is no wrapping: if no row further on can be chosen, the
    // highlight stays where it is.
    for (int i = at + (step > 0 ? 1 : -1); i >= 0 && i<all.size(); i += step> 0 ? 1 : -1) {
        if (choosable(all.at(i))) {
            setHighlighted(i);
            return;
        }
    }
}

void ModelMenu::chooseHighlighted()
{
    // The rows may have changed since the highlight was set, so the range and the kind are checked
    // again.
    const QList<Row> all = rows();
    if (m_highlighted >= 0 && m_highlighted < all.size() && choosable(all.at(m_highlighted)))
        choose(m_highlighted);
}

void ModelMenu::setHighlighted(int index)
{
    if (m_highlighted == index)
        return;
    m_highlighted = index;
    Q_EMIT highlightedChanged();
}

void ModelMenu::toggle(int index, bool on)
{
    const QList<Row> all = rows();
    if (index < 0 || index >= all.size() || all.at(index).kind != Kind::toggle || !m_model)
        return;
    // The row holds only the option's id, so the option is looked up in the session's present
    // config; if it has gone, nothing is sent. The switch is not flipped here: its state is read
    // from the session whenever the rows are rebuilt.
    for (const ConfigOption &option : m_model->info().config) {
        if (option.id == all.at(index).optionID) {
            setConfig(option, on ? QStringLiteral("on") : QStringLiteral("off"));
            return;
        }
    }
}

void ModelMenu::setConfig(const ConfigOption &option, const QString &value)
{
    // The menu often closes right after a choice, so the task takes copies and a guarded session
    // pointer, and nothing of this menu.
    QPointer<SessionModel> model = m_model;
    startTask("model choice", [model, option, value](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->setConfig(option, value);
    });
}
