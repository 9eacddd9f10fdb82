#pragma once

// The "Agents" section of a server's page, shown while its connection is connected: each installed
// agent with whether it is ready, a connect card in place of an agent that still lacks a
// credential (unless it goes through the server's custom provider), each plan's row (sign in with
// the plan, or sign out after a question), and the row of the API keys the daemon holds with
// adding one that goes straight to this server. Main thread only.

#include "agents/AddApiKeyForm.h"
#include "app/model/AppModel.h"
#include "chat/screens/ConnectAgentCard.h"
#include "chat/screens/PlanSignInAction.h"
#include "chat/screens/ServerSectionModel.h"
#include "core/TaskHandle.h"
#include "connection/wire/AgentInfo.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <optional>

class ServerConnection;

class ServerAgentsModel : public ServerSectionModel {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // [{id, card (a ConnectAgentCard, or null), name, status, ready, hasPlan, planSignedIn,
    //   planLabel, useTitle, signOutTitle, signOutMessage, problem}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The API keys row: the count once known (else empty), the last failed addition's sentence.
    Q_PROPERTY(QString keysCount READ keysCount NOTIFY changed)
    Q_PROPERTY(QString keysProblem READ keysProblem NOTIFY changed)
    Q_PROPERTY(AddApiKeyForm *keyAdder READ keyAdder NOTIFY keyAdderChanged)
    // The page's plan sign-ins; none: the plan buttons do nothing.
    Q_PROPERTY(PlanSignInAction *signIns READ signIns WRITE setSignIns NOTIFY changed)

public:
    explicit ServerAgentsModel(QObject *parent = nullptr);
    ServerAgentsModel(AppModel &app, QUuid serverID, QObject *parent = nullptr);
    ~ServerAgentsModel() override;

    // "Ready", "Ready · <version>", the agent's reason, or "Not ready".
    static QString statusText(const AgentInfo &agent);
    // "None yet", "1 key", "<n> keys".
    static QString countText(int count);
    // The agent takes the connect card: no custom provider and its credential missing.
    static bool needsCard(const AgentInfo &agent);

    bool shown() const;
    QVariantList rows() const;
    QString keysCount() const { return m_count ? countText(*m_count) : QString(); }
    QString keysProblem() const { return m_keysProblem.value_or(QString()); }
    AddApiKeyForm *keyAdder() const { return m_keyAdder; }
    PlanSignInAction *signIns() const { return m_signIns; }
    void setSignIns(PlanSignInAction *action);

    // The plan row's "Use your …": the plan sign-in, with nothing to do after it.
    Q_INVOKABLE void signIn(const QString &agentID);
    // The sign-out question's "Sign Out".
    Q_INVOKABLE void signOut(const QString &agentID);
    QCoro::Task<void> signOutAgent(QString agentID);
    // Counts the daemon's keys when connected; a failure changes nothing.
    Q_INVOKABLE void countKeys();
    QCoro::Task<void> count();
    Q_INVOKABLE void addKey();
    Q_INVOKABLE void keyAdderDismissed();

Q_SIGNALS:
    void changed();
    void keyAdderChanged();

protected:
    void bound(ServerConnection *connection) override;

private:
    void agentsChanged();
    QCoro::Task<void> sendNewKey(ApiKey key);

    QPointer<PlanSignInAction> m_signIns;
    QHash<QString, ConnectAgentCard *> m_cards; // by agent id, while the agent needs one
    QHash<QString, QString> m_signOutProblems;  // by agent id
    std::optional<int> m_count;
    std::optional<QString> m_keysProblem;
    QPointer<AddApiKeyForm> m_keyAdder;
    TaskHandle m_counting;
};
