/*
 * Holds at most one plan sign-in request and runs the device-code flow for it. show() stops an
 * earlier flow, stores the new request and starts a flow unless the plan signs in through a
 * terminal; dismiss() ends the flow and clears the request. Servers come from a factory, so only
 * showFor() needs the app itself.
 */
#include "chat/actions/PlanSignInAction.h"

#include "app/model/AppModel.h"
#include "chat/actions/ConnectionPlanSignIn.h"
#include "daemon/ServerConnection.h"

PlanSignInAction::PlanSignInAction(ServerFactory servers, QObject *parent) : QObject(parent), m_servers(std::move(servers)) {}

PlanSignInAction::PlanSignInAction(AppModel &app, QObject *parent) : QObject(parent), m_app(&app)
{
    // The factory can be called after the app is destroyed. It then returns null, and show() keeps
    // the request without starting a flow.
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

QString PlanSignInAction::terminalTitle() const
{
    return m_request ? tr("Use your ") + m_request->plan.name : QString();
}

QString PlanSignInAction::terminalText() const
{
    if (!m_request)
        return QString();
    return m_request->agent.name + tr(" signs in with its own program in a terminal on the server, which this "
                                      "version of Vantle can't show yet. Use an API key for now, or sign in on "
                                      "the server itself.");
}

void PlanSignInAction::show(PlanSignInRequest request)
{
    if (m_flow) {
        m_flow->stop();
        m_flow->deleteLater();
    }
    m_flow = nullptr;
    m_request = std::move(request);
    // terminal() reads m_request, so the new request has to be stored before this test.
    if (!terminal()) {
        auto server = m_servers ? m_servers(m_request->serverID) : nullptr;
        if (server) {
            m_flow = new DeviceCodeSignIn(*m_request, std::move(server), this);
            // Connected before start(), so a dismissal raised while the flow is starting is not
            // lost.
            connect(m_flow, &DeviceCodeSignIn::dismissRequested, this, &PlanSignInAction::dismiss);
            m_flow->start();
        }
    }
    Q_EMIT requestChanged();
}

void PlanSignInAction::showFor(const QUuid &serverID, const QString &agentID, std::function<void()> onSignedIn)
{
    // m_app is set only by the constructor that takes the app; with a bare factory this method
    // does nothing.
    if (!m_app)
        return;
    const auto &agents = m_app->connection(serverID).agents();
    const auto found = std::find_if(agents.begin(), agents.end(), [&](const AgentInfo &a) { return a.id == agentID; });
    if (found == agents.end() || !found->plan)
        return;
    // The agent and its plan are copied into the request, so later changes to the connection's
    // list don't reach it.
    show(PlanSignInRequest{QUuid::createUuid(), serverID, *found, *found->plan, std::move(onSignedIn)});
}

void PlanSignInAction::dismiss()
{
    if (!m_request)
        return;
    if (m_flow) {
        m_flow->stop();
        // The flow's own signal can lead here, so it may still be running its code; deleteLater()
        // puts off its deletion until control is back in the event loop.
        m_flow->deleteLater();
    }
    m_flow = nullptr;
    m_request.reset();
    Q_EMIT requestChanged();
}
