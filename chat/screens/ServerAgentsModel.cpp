/*
 * Builds the rows of a server's installed agents from the connection's current list, and keeps
 * beside it what that list lacks: connect cards, sign-out problems and the key count. A change of
 * the link, its state or its agents emits changed, on which views read rows() again, and asks for
 * a new key count. Signing in is handed to PlanSignInAction, while signing out and adding a key
 * await the daemon and then read its lists or keys again. Coroutines check a QPointer to the model
 * after an await before they touch its members.
 */
#include "chat/screens/ServerAgentsModel.h"

#include "agents/AgentConnectState.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "chat/session/SessionConnection.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"

#include <QVariantMap>

ServerAgentsModel::ServerAgentsModel(QObject *parent) : ServerSectionModel(parent) {}

ServerAgentsModel::ServerAgentsModel(AppModel &app, QUuid serverID, QObject *parent) : ServerSectionModel(parent)
{
    bind(&app, serverID);
}

ServerAgentsModel::~ServerAgentsModel()
{
    m_counting.cancel();
}

void ServerAgentsModel::bound(ServerConnection *link)
{
    // Cards are made with the server's id but stored by agent id alone. They must go before
    // agentsChanged() runs, or a card for the previous server would be reused for an agent of the
    // same id here. The count belongs to the previous server as well.
    qDeleteAll(m_cards);
    m_cards.clear();
    m_count.reset();
    if (link) {
        connect(link, &ServerConnection::stateChanged, this, [this] {
            Q_EMIT changed();
            countKeys();
        });
        connect(link, &ServerConnection::agentsChanged, this, &ServerAgentsModel::agentsChanged);
    }
    agentsChanged();
}

QString ServerAgentsModel::statusText(const AgentInfo &agent)
{
    // Version "1.2" gives "Ready · 1.2". The fallback "Not ready" covers an absent reason only; a
    // reason that is present is shown as it is.
    if (agent.ready)
        return agent.version ? tr("Ready · ") + *agent.version : tr("Ready");
    return agent.reason.value_or(tr("Not ready"));
}

QString ServerAgentsModel::countText(int count)
{
    if (count == 0)
        return tr("None yet");
    if (count == 1)
        return tr("1 key");
    return QString::number(count) + tr(" keys");
}

bool ServerAgentsModel::needsCard(const AgentInfo &agent)
{
    // An agent that goes through a custom provider needs no credential of its own, so it gets no
    // card even when that credential is missing.
    return !agent.provider && connectState(agent) == AgentConnectState::missing;
}

bool ServerAgentsModel::shown() const
{
    const ServerConnection *link = connection();
    return link && link->state().is(ServerConnection::State::Kind::connected);
}

void ServerAgentsModel::setSignIns(PlanSignInAction *action)
{
    if (m_signIns == action)
        return;
    m_signIns = action;
    // Cards that exist now are handed the new action here; later ones get it from agentsChanged()
    // when they are made.
    for (ConnectAgentCard *card : std::as_const(m_cards))
        card->setSignIns(action);
    Q_EMIT changed();
}

void ServerAgentsModel::agentsChanged()
{
    // Cards follow the list: one per agent that needs one, kept (with its state) while it does.
    QHash<QString, ConnectAgentCard *> kept;
    if (const ServerConnection *link = connection()) {
        for (const AgentInfo &agent : link->agents()) {
            if (!agent.installed || !needsCard(agent))
                continue;
            // Taking a card out of m_cards marks it as still needed, and what is left there after
            // the loop is surplus. With cards for a and b, and a list that now needs b and c, b is
            // moved over, c is made, and a stays behind to be deleted. Without a connection, all
            // are left behind.
            ConnectAgentCard *card = m_cards.take(agent.id);
            if (!card) {
                card = new ConnectAgentCard(*app(), serverID(), agent, nullptr, this);
                card->setSignIns(m_signIns);
            } else {
                card->setAgent(agent);
            }
            kept.insert(agent.id, card);
        }
    }
    // Views still showing a card that goes let go of it when they hear of the change, before it is gone.
    for (ConnectAgentCard *card : std::as_const(m_cards))
        card->deleteLater();
    // Replaced before changed() is emitted, so rows() read in answer to it already lacks the cards
    // that are going.
    m_cards = kept;
    Q_EMIT changed();
    countKeys();
}

QVariantList ServerAgentsModel::rows() const
{
    QVariantList out;
    const ServerConnection *link = connection();
    if (!link)
        return out;
    const QString server = serverName().value_or(tr("this server"));
    for (const AgentInfo &agent : link->agents()) {
        if (!agent.installed)
            continue;
        // The card is a null object for an agent without one, and the problem is an empty string
        // when no sign-out has failed.
        QVariantMap row{{QStringLiteral("id"), agent.id},
                        {QStringLiteral("card"), QVariant::fromValue<QObject *>(m_cards.value(agent.id))},
                        {QStringLiteral("name"), agent.name},
                        {QStringLiteral("status"), statusText(agent)},
                        {QStringLiteral("ready"), agent.ready},
                        {QStringLiteral("hasPlan"), agent.plan.has_value()},
                        {QStringLiteral("problem"), m_signOutProblems.value(agent.id)}};
        // The plan's texts are present only when the agent has a plan, so a view has to look at
        // hasPlan before using them.
        if (agent.plan) {
            const AgentPlan &plan = *agent.plan;
            row.insert(QStringLiteral("planSignedIn"), plan.signedIn);
            row.insert(QStringLiteral("planLabel"), plan.name + tr(" · Signed in"));
            row.insert(QStringLiteral("useTitle"), tr("Use your ") + plan.name);
            row.insert(QStringLiteral("signOutTitle"),
                       tr("Sign ") + agent.name + tr(" out of your ") + plan.name + tr(" on ") + server + QStringLiteral("?"));
            row.insert(QStringLiteral("signOutMessage"),
                       agent.name + tr(" chats here on your ") + plan.name + tr(" will need it again, or an API key."));
        }
        out.append(row);
    }
    return out;
}

void ServerAgentsModel::signIn(const QString &agentID)
{
    const ServerConnection *link = connection();
    if (!link || !m_signIns)
        return;
    for (const AgentInfo &agent : link->agents())
        if (agent.id == agentID && agent.plan) {
            // The request carries its own copies of the agent and plan, so later list changes
            // leave it alone. The callback is an empty lambda and not an empty std::function,
            // because calling the latter throws.
            m_signIns->show(PlanSignInRequest{QUuid::createUuid(), serverID(), agent, *agent.plan, [] {}});
            return;
        }
}

void ServerAgentsModel::signOut(const QString &agentID)
{
    QPointer<ServerAgentsModel> self(this);
    startTask("signing an agent out of its plan", [self, agentID](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->signOutAgent(agentID);
    });
}

// The id is taken by value: the coroutine still uses it after its awaits, when a caller's string
// could be gone.
QCoro::Task<void> ServerAgentsModel::signOutAgent(QString agentID)
{
    QPointer<ServerAgentsModel> self(this);
    QPointer<ServerConnection> link = connection();
    if (!link)
        co_return;
    std::exception_ptr failure;
    try {
        using Method = DaemonMethods::AgentsLogout;
        co_await link->request<NoResult>(QString::fromLatin1(Method::name), DaemonMethods::AgentParams{agentID});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Stored by agent id, so a failure shows in that agent's row and leaves the others'
        // problems in place.
        self->m_signOutProblems.insert(agentID, describeConnectionError(failure));
        Q_EMIT self->changed();
        co_return;
    }
    // The plan's signedIn flag comes from the daemon's list, so the list is read again for the row
    // to follow. The sign-out has already succeeded here, so a failure of this read is logged and
    // not shown as a problem.
    try {
        if (link)
            co_await link->refresh();
    } catch (const std::exception &error) {
        qCInfo(lcChat) << "agents section: reading the lists again after a sign-out failed:" << errorText(error);
    }
    if (!self)
        co_return;
    self->m_signOutProblems.remove(agentID);
    Q_EMIT self->changed();
}

void ServerAgentsModel::countKeys()
{
    const ServerConnection *link = connection();
    if (!link || !link->state().is(ServerConnection::State::Kind::connected))
        return;
    // State and list changes can ask for counts in quick succession, so the earlier task is
    // cancelled before m_counting is overwritten.
    m_counting.cancel();
    QPointer<ServerAgentsModel> self(this);
    m_counting = startTask("counting a server's API keys", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->count();
    });
}

QCoro::Task<void> ServerAgentsModel::count()
{
    QPointer<ServerAgentsModel> self(this);
    QPointer<ServerConnection> link = connection();
    if (!link || !link->state().is(ServerConnection::State::Kind::connected))
        co_return;
    try {
        const CredentialList held = co_await link->sessionConnection()->listCredentials();
        if (!self)
            co_return;
        // Names stand in when the reply has no key entries: no keys and 3 names count as 3, while
        // 2 keys and 3 names count as 2.
        self->m_count = held.keys.isEmpty() ? int(held.names.size()) : int(held.keys.size());
        // A count that succeeds also takes away the sentence of a failed addition. On failure,
        // both the old count and that sentence stay.
        self->m_keysProblem.reset();
        Q_EMIT self->changed();
    } catch (const std::exception &error) {
        qCInfo(lcChat) << "agents section: counting the server's API keys failed:" << errorText(error);
    }
}

void ServerAgentsModel::addKey()
{
    // Only one form is up at a time, and without an app there is no key library to add to.
    if (m_keyAdder || !app())
        return;
    m_keyAdder = new AddApiKeyForm(&app()->keys(), std::nullopt, this);
    // The key is captured by value and the task depends on this model, not on the form, so sending
    // can go on after the form is dismissed.
    connect(m_keyAdder, &AddApiKeyForm::added, this, [this](const ApiKey &key) {
        QPointer<ServerAgentsModel> self(this);
        startTask("sending a new API key to a server", [self, key](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->sendNewKey(key);
        });
    });
    connect(m_keyAdder, &AddApiKeyForm::finished, this, &ServerAgentsModel::keyAdderDismissed);
    Q_EMIT keyAdderChanged();
}

void ServerAgentsModel::keyAdderDismissed()
{
    if (!m_keyAdder)
        return;
    // The form's finished signal leads here, so deleting it at once would destroy the sender while
    // it is still emitting.
    m_keyAdder->deleteLater();
    m_keyAdder = nullptr;
    Q_EMIT keyAdderChanged();
}

QCoro::Task<void> ServerAgentsModel::sendNewKey(ApiKey key)
{
    QPointer<ServerAgentsModel> self(this);
    QPointer<ServerConnection> link = connection();
    if (!link)
        co_return;
    std::exception_ptr failure;
    try {
        co_await link->sessionConnection()->sendApiKey(key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->m_keysProblem = describeConnectionError(failure, self->serverName());
        Q_EMIT self->changed();
        co_return;
    }
    // The daemon is asked for its keys again instead of adding one to m_count, which may still be
    // unknown.
    co_await self->count();
}
