#include "chat/screens/ChatAgentToConnect.h"

#include "app/model/AppModel.h"
#include "chat/controls/DraftRequirement.h"
#include "chat/controls/ServerControlsLink.h"
#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"

namespace {

std::optional<AgentInfo> listedAgent(const ServerConnection &connection, const QString &id)
{
    for (const AgentInfo &agent : connection.agents())
        if (agent.id == id)
            return agent;
    return std::nullopt;
}

} // namespace

std::optional<AgentInfo> agentToConnect(const SessionModel &chat, ServerConnection &connection)
{
    if (chat.awaitingCredential())
        return listedAgent(connection, *chat.awaitingCredential());
    ServerControlsLink link(&connection, ServerControlsLink::Hands{});
    const auto needed = DraftRequirement::check(link, chat);
    if (!needed || needed->kind != DraftRequirement::Kind::credential)
        return std::nullopt;
    return listedAgent(connection, needed->agent);
}

ChatAgentToConnect::ChatAgentToConnect(QObject *parent) : QObject(parent) {}

ChatAgentToConnect::~ChatAgentToConnect() = default;

QObject *ChatAgentToConnect::appObject() const
{
    return m_app;
}

void ChatAgentToConnect::setAppObject(QObject *app)
{
    if (m_app == app)
        return;
    m_app = qobject_cast<AppModel *>(app);
    rewire();
}

void ChatAgentToConnect::setSession(SessionModel *session)
{
    if (m_session == session)
        return;
    m_session = session;
    rewire();
}

void ChatAgentToConnect::setServerIdText(const QString &id)
{
    const QUuid serverID = QUuid::fromString(id);
    if (serverID == m_serverID)
        return;
    m_serverID = serverID;
    rewire();
}

void ChatAgentToConnect::setSignIns(PlanSignInAction *action)
{
    if (m_signIns == action)
        return;
    m_signIns = action;
    if (m_card)
        m_card->setSignIns(action);
    Q_EMIT changed();
}

void ChatAgentToConnect::rewire()
{
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
    m_connection = nullptr;
    if (m_card) {
        m_card->deleteLater();
        m_card = nullptr;
    }
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    if (m_app && m_session && !m_serverID.isNull()) {
        m_connection = &m_app->connection(m_serverID);
        connect(m_connection, &ServerConnection::agentsChanged, this, &ChatAgentToConnect::update);
        connect(m_connection, &ServerConnection::stateChanged, this, &ChatAgentToConnect::update);
        connect(m_session, &SessionModel::awaitingCredentialChanged, this, &ChatAgentToConnect::update);
        connect(m_session, &SessionModel::isDraftChanged, this, &ChatAgentToConnect::update);
    }
    update();
}

void ChatAgentToConnect::update()
{
    std::optional<AgentInfo> agent;
    if (m_session && m_connection)
        agent = agentToConnect(*m_session, *m_connection);
    if (!agent) {
        if (m_card) {
            m_card->deleteLater();
            m_card = nullptr;
            Q_EMIT changed();
        }
        return;
    }
    if (m_card && m_card->agent().id == agent->id) {
        m_card->setAgent(*agent);
        return;
    }
    if (m_card)
        m_card->deleteLater();
    m_card = new ConnectAgentCard(*m_app, m_serverID, *agent, m_session, this);
    m_card->setSignIns(m_signIns);
    Q_EMIT changed();
}
