#pragma once

// The card that asks the person to connect one agent on a server: its words, the plan sign-in
// (through the presenter of the window it is in) and the API key control (the person's keys for
// the agent's variables in order, or adding a new one on the spot), and the sentence of the last
// failed key use. With a chat, a key goes to the chat (which then goes on) and a plan sign-in puts
// the plan on a draft chat. Main thread only.

#include "agents/AddApiKeyForm.h"
#include "agents/ApiKey.h"
#include "app/model/AppModel.h"
#include "chat/screens/PlanSignInAction.h"
#include "chat/session/SessionModel.h"
#include "connection/wire/AgentInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <optional>


class ConnectAgentCard : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY changed)
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY changed)
    // The key control's title as shown ("Choose an API Key" in place of "Add API Key" over a menu).
    Q_PROPERTY(QString keyTitle READ keyTitle NOTIFY changed)
    // [{fingerprint, text}] in the agent's variables' order, each variable's default first.
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)
    Q_PROPERTY(AddApiKeyForm *adder READ adder NOTIFY adderChanged)
    // The window's plan sign-ins; none: the plan button does nothing.
    Q_PROPERTY(PlanSignInAction *signIns READ signIns WRITE setSignIns NOTIFY changed)

public:
    ConnectAgentCard(AppModel &app, QUuid serverID, AgentInfo agent, SessionModel *model = nullptr, QObject *parent = nullptr);

    const AgentInfo &agent() const { return m_agent; }
    void setAgent(AgentInfo agent);
    QString title() const;
    QString line() const;
    bool hasPlan() const { return m_agent.plan.has_value(); }
    QString planTitle() const;
    QString keyTitle() const;
    QList<ApiKey> candidateKeys() const;
    QVariantList candidates() const;
    // The provider a new key is for: that of the agent's first variable, else Anthropic's.
    KeyProvider newKeyProvider() const;
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    AddApiKeyForm *adder() const { return m_adder; }
    PlanSignInAction *signIns() const { return m_signIns; }
    void setSignIns(PlanSignInAction *action);

    Q_INVOKABLE void useKey(const QString &fingerprint);
    // Gives the key to the chat, or to the server's daemon.
    QCoro::Task<void> useKey(ApiKey key);
    Q_INVOKABLE void addNewKey();
    Q_INVOKABLE void adderDismissed();
    Q_INVOKABLE void signInWithPlan();
    // The request the plan button makes.
    PlanSignInRequest planRequest() const;

Q_SIGNALS:
    void changed();
    void adderChanged();

private:
    QPointer<AppModel> m_app;
    QUuid m_serverID;
    AgentInfo m_agent;
    QPointer<SessionModel> m_model;
    std::optional<QString> m_problem;
    QPointer<AddApiKeyForm> m_adder;
    QPointer<PlanSignInAction> m_signIns;
};
