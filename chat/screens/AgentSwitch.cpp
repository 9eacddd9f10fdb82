#include "chat/screens/AgentSwitch.h"

#include "agents/ApiKeyLibrary.h"
#include "chat/screens/ServerCredentials.h"
#include "app/model/AppModel.h"
#include "chat/session/CredentialWait.h"
#include "chat/session/SessionModel.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/Replies.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"

#include <QPointer>

QString AgentSwitch::id() const
{
    QStringList pairs;
    for (auto it = config.constBegin(); it != config.constEnd(); ++it) // a QMap runs in key order
        pairs << QStringLiteral("(\"%1\", \"%2\")").arg(it.key(), it.value());
    return selection.sessionID + QLatin1Char('/') + agent.id + QLatin1Char('/') + QLatin1Char('[')
        + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

namespace {
size_t hashPairs(const StringMap &map, size_t seed)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}
} // namespace

size_t qHash(const AgentSwitch &value, size_t seed) noexcept
{
    seed = hashPairs(value.config, qHashMulti(seed, value.selection, value.agent));
    seed = value.modelName ? qHashMulti(seed, true, *value.modelName) : qHash(false, seed);
    if (value.way)
        return qHashMulti(hashPairs(value.way->keys, qHash(true, seed)), value.way->phrase, value.way->button, value.way->isPlan);
    return qHash(false, seed);
}

AgentSwitchKeys::Choice AgentSwitch::keyChoice(AppModel &app) const
{
    ServerConnection &connection = app.connection(selection.serverID);
    std::optional<StringMap> chatKeys;
    if (SessionModel *model = connection.existingModel(selection.sessionID); model && model->info().keys)
        chatKeys = model->info().keys;
    if (!chatKeys) {
        for (const SessionInfo &listed : connection.sessions())
            if (listed.id == selection.sessionID) {
                chatKeys = listed.keys;
                break;
            }
    }
    const std::optional<Server> server = app.store().server(selection.serverID);
    const StringMap serverChoices = server ? server->keyChoices() : StringMap{};
    const ApiKeyLibrary *library = &app.keys();
    return AgentSwitchKeys::choice(agent, chatKeys, serverChoices, connection.keysOnServer(),
                                   [library](const QString &fingerprint) { return library->key(fingerprint); });
}

bool AgentSwitch::deferUntilConnected(SessionModel *model, AppModel &app) const
{
    AgentSwitch rerun = *this;
    rerun.way.reset();
    // Kept on the chat even when no view has opened it yet: the chat's model is made for it.
    if (!model)
        model = app.connection(selection.serverID).model(selection.sessionID);
    if (!model)
        return false;
    model->setAwaitingCredential(agent.id);
    model->setProblem(std::nullopt);
    QPointer<AppModel> weakApp(&app);
    model->credentialWait().afterConnecting = [weakApp, rerun] {
        startTask("agent switch after connecting", [weakApp, rerun](TaskHandle) -> QCoro::Task<void> {
            if (!weakApp)
                co_return;
            try {
                co_await rerun.perform(*weakApp);
            } catch (...) {
                qCInfo(lcChat, "the agent switch after connecting did not go through: %s",
                       qUtf8Printable(describeConnectionError(std::current_exception())));
            }
        });
    };
    return true;
}

QCoro::Task<void> AgentSwitch::perform(AppModel &app) const
{
    AgentSwitch change = *this; // the caller's value may go while this waits
    QPointer<AppModel> weakApp(&app);
    QPointer<ServerConnection> connection(&app.connection(change.selection.serverID));
    QPointer<SessionModel> model(connection->model(change.selection.sessionID));

    try {
        co_await listCredentials(*connection);
    } catch (...) {
        qCInfo(lcChat, "reading the server's keys before an agent switch failed: %s",
               qUtf8Printable(describeConnectionError(std::current_exception())));
    }
    if (!weakApp || !connection)
        throw CoreError::notConnected();
    // The agent as the server lists it now: a switch kept until the agent was connected carries
    // the record from before.
    for (const AgentInfo &listed : connection->agents())
        if (listed.id == change.agent.id) {
            change.agent = listed;
            break;
        }

    std::optional<StringMap> keys;
    if (change.way) {
        const auto &held = connection->keysOnServer();
        bool usable = true;
        for (const QString &value : change.way->keys)
            usable = usable
                && (value.startsWith(QLatin1String("plan:")) || value == QLatin1String("server") || !held
                    || held->contains(value));
        if (usable)
            keys = change.way->keys;
    }
    if (!keys) {
        const AgentSwitchKeys::Choice choice = change.keyChoice(*weakApp);
        if (choice.kind == AgentSwitchKeys::Choice::Kind::neither) {
            if (!change.deferUntilConnected(model, *weakApp))
                throw AgentSwitchNotKept(change.agent.name);
            throw AgentNeedsConnecting();
        }
        keys = choice.first.keys; // one: its way; both: the plan way
    }

    using Method = DaemonMethods::SessionSetAgent;
    const Method::Params params{change.selection.sessionID, change.agent.id,
                                change.config.isEmpty() ? std::nullopt : std::optional<StringMap>(change.config), *keys};
    std::exception_ptr failure;
    std::optional<SessionReply> reply;
    try {
        reply = co_await connection->request<SessionReply>(QString::fromLatin1(Method::name), params);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!connection || !weakApp)
        throw CoreError::notConnected();
    if (failure) {
        const bool agentCause = co_await connection->checkAgentError(failure, change.agent.id);
        if (agentCause && weakApp) {
            if (!change.deferUntilConnected(model, *weakApp))
                throw AgentSwitchNotKept(change.agent.name);
            throw AgentNeedsConnecting();
        }
        std::rethrow_exception(failure);
    }
    connection->replaceSession(reply->session);
    if (model)
        model->setInfoKeys(*keys);
}

QString AgentSwitchPrompt::keyButtonTitle(const AgentInfo &agent, const ApiKeyLibrary &library)
{
    const QString provider = AgentSwitchKeys::agentProvider(agent, QStringLiteral("API"));
    const QString a = AgentSwitchKeys::article(provider);
    bool holdsOne = false;
    for (const QString &variable : agent.keys.value_or(QStringList{}))
        holdsOne = holdsOne || !keysForEnv(library, variable).isEmpty();
    return holdsOne ? QStringLiteral("Use %1 %2 Key\u2026").arg(a, provider) : QStringLiteral("Add %1 %2 Key").arg(a, provider);
}

AgentSwitchPrompt AgentSwitchPrompt::make(const std::optional<AgentSwitch> &pending,
                                          const std::optional<AgentSwitchKeys::Choice> &choice, const ApiKeyLibrary &library)
{
    using Kind = AgentSwitchKeys::Choice::Kind;
    const QString carries = QStringLiteral(
        "It continues this conversation in the same chat with a summary of what happened so far.");
    AgentSwitchPrompt prompt;
    if (!pending) {
        prompt.buttons << Button{QStringLiteral("Cancel"), Button::Does::cancel, std::nullopt};
        return prompt;
    }
    const AgentInfo &agent = pending->agent;
    if (choice && choice->kind == Kind::neither)
        prompt.title = AgentSwitchKeys::needsPlanOrKeyText(agent);
    else
        prompt.title = QStringLiteral("Switch to %1?").arg(agent.name);

    if (choice && choice->kind == Kind::one) {
        prompt.buttons << Button{QStringLiteral("Switch to %1").arg(agent.name), Button::Does::chooseWay, choice->first};
        prompt.message = choice->first.phrase.isEmpty() ? carries
                                                        : carries + QStringLiteral(" It'll use %1.").arg(choice->first.phrase);
    } else if (choice && choice->kind == Kind::both) {
        prompt.buttons << Button{choice->first.button, Button::Does::chooseWay, choice->first}
                       << Button{choice->second.button, Button::Does::chooseWay, choice->second};
        prompt.message = carries + QStringLiteral(" Which should it use?");
    } else {
        if (agent.plan)
            prompt.buttons << Button{QStringLiteral("Sign In with %1").arg(AgentSwitchKeys::planLabel(*agent.plan)),
                                     Button::Does::performUnchanged, std::nullopt};
        prompt.buttons << Button{keyButtonTitle(agent, library), Button::Does::performUnchanged, std::nullopt};
        prompt.message = choice ? QStringLiteral("The switch finishes once it's connected.") : carries;
    }
    prompt.buttons << Button{QStringLiteral("Cancel"), Button::Does::cancel, std::nullopt};
    return prompt;
}
