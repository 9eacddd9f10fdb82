/*
 * Owns the sign-in on show and picks the flow that runs it. show ends whatever ran before, builds
 * a terminal or device-code flow from the request and starts it; the flow's dismissRequested leads
 * back to dismiss, which clears everything. A terminal flow can also offer to move chats, and that
 * offer closes through the flow it came from. At most one request is current at a time.
 */
#include "chat/screens/PlanSignInAction.h"

#include "app/model/AppModel.h"
#include "chat/screens/ConnectionPlanSignIn.h"
#include "connection/ServerConnection.h"

PlanSignInAction::PlanSignInAction(ServerFactory servers, QObject *parent) : QObject(parent), m_servers(std::move(servers)) {}

PlanSignInAction::PlanSignInAction(AppModel &app, QObject *parent) : QObject(parent), m_app(&app)
{
    // The factory can be called long after construction, so it holds a guarded pointer and gives
    // no server once the app model is gone.
    QPointer<AppModel> guard(&app);
    m_servers = [guard](QUuid serverID) -> std::shared_ptr<PlanSignInServer> {
        if (!guard)
            return nullptr;
        return std::make_shared<ConnectionPlanSignIn>(*guard, serverID);
    };
}

PlanSignInAction::~PlanSignInAction() = default;

bool PlanSignInAction::terminal() const
{
    return m_request && m_request->plan.signIn == QStringLiteral("terminal");
}

void PlanSignInAction::endFlows()
{
    // Flows are deleted later, not at once, because dismiss can be running inside a signal that
    // the flow itself emitted. Stopping first keeps its task from going on until the deletion.
    if (m_flow) {
        m_flow->stop();
        m_flow->deleteLater();
    }
    if (m_terminalFlow) {
        m_terminalFlow->stop();
        m_terminalFlow->deleteLater();
    }
    if (m_chatsSwitch) {
        m_chatsSwitch->deleteLater();
        m_chatsSwitch = nullptr;
        Q_EMIT chatsSwitchChanged();
    }
    m_flow = nullptr;
    m_terminalFlow = nullptr;
}

void PlanSignInAction::show(PlanSignInRequest request)
{
    endFlows();
    m_request = std::move(request);
    auto server = m_servers ? m_servers(m_request->serverID) : nullptr;
    // Without a server no flow is made, but the request is still stored and announced. Signals are
    // connected before start, so none emitted during it is missed.
    if (server && terminal()) {
        m_terminalFlow = new TerminalSignIn(*m_request, std::move(server), this);
        connect(m_terminalFlow, &TerminalSignIn::dismissRequested, this, &PlanSignInAction::dismiss);
        connect(m_terminalFlow, &TerminalSignIn::offered, this, &PlanSignInAction::offerChats);
        m_terminalFlow->start();
    } else if (server) {
        m_flow = new DeviceCodeSignIn(*m_request, std::move(server), this);
        connect(m_flow, &DeviceCodeSignIn::dismissRequested, this, &PlanSignInAction::dismiss);
        m_flow->start();
    }
    Q_EMIT requestChanged();
}

void PlanSignInAction::offerChats()
{
    // Needs the app model, so an action built from a bare factory never offers the switch.
    if (!m_app || !m_terminalFlow || !m_request || !m_terminalFlow->offer())
        return;
    m_chatsSwitch = new PlanChatsSwitch(*m_app, m_request->serverID, m_request->agent, m_request->plan, *m_terminalFlow->offer(),
                                        this);
    QPointer<TerminalSignIn> flow = m_terminalFlow;
    // The flow is held weakly because it may be replaced before the switch reports back.
    connect(m_chatsSwitch, &PlanChatsSwitch::done, this, [flow] {
        if (flow)
            flow->closeLater();
    });
    Q_EMIT chatsSwitchChanged();
}

void PlanSignInAction::showFor(const QUuid &serverID, const QString &agentID, std::function<void()> onSignedIn)
{
    if (!m_app)
        return;
    const auto &agents = m_app->connection(serverID).agents();
    const auto found = std::find_if(agents.begin(), agents.end(), [&](const AgentInfo &a) { return a.id == agentID; });
    // An unknown agent, or one without a plan, leaves the current request untouched.
    if (found == agents.end() || !found->plan)
        return;
    show(PlanSignInRequest{QUuid::createUuid(), serverID, *found, *found->plan, std::move(onSignedIn)});
}

void PlanSignInAction::dismiss()
{
    // Makes a repeated dismissal harmless: the second finds no request and emits nothing.
    if (!m_request)
        return;
    endFlows();
    m_request.reset();
    Q_EMIT requestChanged();
}
