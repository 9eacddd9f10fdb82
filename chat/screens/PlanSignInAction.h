#pragma once

// The plan sign-ins of one window or sheet: it holds at most one request and the flow that serves
// it. A new request replaces the one on show with a fresh flow. Plans that sign in by code get the
// device-code flow; a plan whose sign-in runs in a terminal gets the terminal flow, and once that
// has signed in, the offer to move the agent's chats to the plan. Main thread only.

#include "chat/screens/DeviceCodeSignIn.h"
#include "chat/screens/PlanChatsSwitch.h"
#include "chat/screens/PlanSignInRequest.h"
#include "chat/screens/TerminalSignIn.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class AppModel;
class PlanSignInServer;

class PlanSignInAction : public QObject {
    Q_OBJECT
    // The device-code flow on show; null when none is.
    Q_PROPERTY(DeviceCodeSignIn *flow READ flow NOTIFY requestChanged)
    // A request is on show (either flow).
    Q_PROPERTY(bool showing READ showing NOTIFY requestChanged)
    // The request's plan signs in in a terminal.
    Q_PROPERTY(bool terminal READ terminal NOTIFY requestChanged)
    // The terminal flow on show; null when none is.
    Q_PROPERTY(TerminalSignIn *terminalFlow READ terminalFlow NOTIFY requestChanged)
    // The terminal flow's offer to move chats to the plan, once signed in; null otherwise.
    Q_PROPERTY(PlanChatsSwitch *chatsSwitch READ chatsSwitch NOTIFY chatsSwitchChanged)

public:
    // Makes the server a request's flow talks to.
    using ServerFactory = std::function<std::shared_ptr<PlanSignInServer>(QUuid serverID)>;

    explicit PlanSignInAction(ServerFactory servers, QObject *parent = nullptr);
    // Over the app's connections and server store.
    explicit PlanSignInAction(AppModel &app, QObject *parent = nullptr);
    ~PlanSignInAction() override;

    DeviceCodeSignIn *flow() const { return m_flow; }
    bool showing() const { return m_request.has_value(); }
    bool terminal() const;
    TerminalSignIn *terminalFlow() const { return m_terminalFlow; }
    PlanChatsSwitch *chatsSwitch() const { return m_chatsSwitch; }
    const std::optional<PlanSignInRequest> &request() const { return m_request; }

    // Presents the sign-in of the request, replacing any on show.
    void show(PlanSignInRequest request);
    // The sign-in of the server's agent with the agent's plan, as the daemon lists it now; nothing
    // when the agent or its plan is not listed.
    void showFor(const QUuid &serverID, const QString &agentID, std::function<void()> onSignedIn);
    // The sheet has gone, by any path.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void requestChanged();
    void chatsSwitchChanged();

private:
    // Ends the flows on show (their tasks, and the terminal flow's hold on its terminal).
    void endFlows();
    void offerChats();

    ServerFactory m_servers;
    QPointer<AppModel> m_app;
    std::optional<PlanSignInRequest> m_request;
    QPointer<DeviceCodeSignIn> m_flow;
    QPointer<TerminalSignIn> m_terminalFlow;
    QPointer<PlanChatsSwitch> m_chatsSwitch;
};
