#pragma once

// Which agent, if any, a chat waits to have connected, and the connect card that stands at the
// foot of its transcript while it does: the agent whose credential the chat waits for, else the
// agent a draft's first message lacks a credential for. Follows the chat and its server's
// agents. Main thread only.

#include "app/model/AppModel.h"
#include "chat/screens/ConnectAgentCard.h"
#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"
#include "connection/wire/AgentInfo.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

class ServerControlsLink;

// The agent the chat waits to have connected on its server; none when it waits for nothing.
std::optional<AgentInfo> agentToConnect(const SessionModel &chat, ServerConnection &connection);

class ChatAgentToConnect : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *app READ appObject WRITE setAppObject NOTIFY changed)
    Q_PROPERTY(SessionModel *session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(QString serverId READ serverIdText WRITE setServerIdText NOTIFY changed)
    // The card while the chat waits for an agent; null otherwise.
    Q_PROPERTY(ConnectAgentCard *card READ card NOTIFY changed)
    Q_PROPERTY(PlanSignInAction *signIns READ signIns WRITE setSignIns NOTIFY changed)

public:
    explicit ChatAgentToConnect(QObject *parent = nullptr);
    ~ChatAgentToConnect() override;

    QObject *appObject() const;
    void setAppObject(QObject *app);
    SessionModel *session() const { return m_session; }
    QString serverIdText() const { return m_serverID.toString(QUuid::WithoutBraces); }
    void setServerIdText(const QString &id);
    void setSession(SessionModel *session);
    ConnectAgentCard *card() const { return m_card; }
    PlanSignInAction *signIns() const { return m_signIns; }
    void setSignIns(PlanSignInAction *action);

Q_SIGNALS:
    void changed();

private:
    void rewire();
    void update();

    QPointer<AppModel> m_app;
    QPointer<SessionModel> m_session;
    QUuid m_serverID;
    QPointer<ServerConnection> m_connection;
    QPointer<PlanSignInAction> m_signIns;
    QPointer<ConnectAgentCard> m_card;
    ServerControlsLink *m_link = nullptr;
};
