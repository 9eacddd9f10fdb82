#pragma once

// The sign-in sheet's offer to move an agent's chats from the server's API key to the person's
// provider plan just signed in: the question, its buttons and footer, switching the chats one by
// one ("session.set_keys") and the outcome line. Main thread only.

#include "agents/PlanChatsOffer.h"
#include "connection/wire/AgentInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;

class PlanChatsSwitch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString question READ question CONSTANT)
    Q_PROPERTY(QString switchTitle READ switchTitle CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    // Empty while the question shows.
    Q_PROPERTY(QString outcome READ outcomeText NOTIFY changed)

public:
    PlanChatsSwitch(AppModel &app, QUuid serverID, AgentInfo agent, AgentPlan plan, PlanChatsOffer offer,
                    QObject *parent = nullptr);

    QString question() const;
    QString switchTitle() const;
    QString footer() const;
    bool working() const { return m_working; }
    const std::optional<QString> &outcome() const { return m_outcome; }
    QString outcomeText() const { return m_outcome.value_or(QString()); }

    // Moves the offered chats, one request at a time; a chat that fails is counted and the others
    // are still tried. Calls `done` when every chat moved.
    QCoro::Task<void> switchChats();
    Q_INVOKABLE void startSwitch();
    Q_INVOKABLE void notNow() { Q_EMIT done(); }

Q_SIGNALS:
    void changed();
    // After a complete switch, and for "Not Now".
    void done();

private:
    QPointer<AppModel> m_app;
    QUuid m_serverID;
    AgentInfo m_agent;
    AgentPlan m_plan;
    PlanChatsOffer m_offer;
    bool m_working = false;
    std::optional<QString> m_outcome;
};
