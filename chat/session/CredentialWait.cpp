/*
 * Holds back messages an agent cannot take for want of a credential and sends them once it can
 * run. Events lead to checkCredentialWait, which either sees the agent at work or starts a wait
 * through noteNeedsCredential. Messages wait in two places: pending entries marked
 * waitsForCredential, and unstarted, a recorded message whose turn did no work. Both agentsChanged
 * and setCredential end a wait through resumeAfterCredential, which starts sendAfterCredential.
 * The wait itself lives in SessionModel.
 */
#include "chat/session/CredentialWait.h"

#include "agents/AgentConnectState.h"
#include "chat/session/ChatAttacher.h"
#include "chat/session/ChatSettings.h"
#include "chat/session/MessageSender.h"
#include "chat/session/PendingQueue.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Overloaded.h"
#include "connection/wire/DaemonMethods.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace {
const QString didNotGo = QStringLiteral("Your message didn't go, so it's back in the box.");

bool waitsForCredential(const PendingMessages &pending)
{
    return std::any_of(pending.cbegin(), pending.cend(), [](const auto &m) { return m.waitsForCredential; });
}
} // namespace

CredentialWait::CredentialWait(SessionModel &model) : m_model(model) {}

void CredentialWait::noteRecorded(const PendingMessage &message)
{
    lastRecorded = message;
}

void CredentialWait::checkCredentialWait(const SessionEvent &event)
{
    // Work from the agent means the last recorded message was taken, so it must not be sent again.
    // The wait ends too, unless a pending message is still marked: that one needs
    // resumeAfterCredential to send it.
    const auto agentAtWork = [this]() {
        lastRecorded.reset();
        if (m_model.awaitingCredential() && !waitsForCredential(m_model.pending())) {
            m_model.setAwaitingCredential(std::nullopt);
            unstarted.reset();
        }
    };
    std::visit(Overloaded{
                   [&](const SessionEvent::AgentMessage &) { agentAtWork(); },
                   [&](const SessionEvent::AgentThought &) { agentAtWork(); },
                   [&](const SessionEvent::ToolCall &) { agentAtWork(); },
                   [&](const SessionEvent::ToolCallUpdate &) { agentAtWork(); },
                   // A turn that ended in an error shows no work: the daemon ends the turn an
                   // agent refused for want of a sign-in right after saying so.
                   [&](const SessionEvent::TurnEnd &end) {
                       if (end.stopReason != QLatin1String("error"))
                           agentAtWork();
                   },
                   [&](const SessionEvent::Error &) {
                       // A plain error starts a wait only if the agent is listed with neither
                       // credential nor provider and its state is missing; other errors leave the
                       // wait alone.
                       const auto agent = m_model.listedAgent(m_model.state.info.agent);
                       if (agent && !agent->credential && !agent->provider && connectState(*agent) == AgentConnectState::missing)
                           noteNeedsCredential(agent->id);
                   },
                   [&](const SessionEvent::NeedsCredential &e) { noteNeedsCredential(e.agent); },
                   [](const auto &) {},
               },
               event.value);
}

void CredentialWait::noteNeedsCredential(const QString &agent)
{
    if (m_model.attacher().replaying) {
        // An old event from a replay of history no longer applies when the agent can run now.
        const auto listed = m_model.listedAgent(agent);
        if (listed && (listed->provider || connectState(*listed) != AgentConnectState::missing))
            return;
    }
    m_model.setAwaitingCredential(agent);
    // Moved only when there is one: if an Error and a NeedsCredential arrive for the same turn,
    // the second finds lastRecorded empty and must not wipe unstarted.
    if (lastRecorded)
        unstarted = std::exchange(lastRecorded, std::nullopt);
    QPointer<SessionModel> self(&m_model);
    startTask("credential recheck", [self, agent](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->credentialWait().recheckCredential(agent);
    });
}

QCoro::Task<void> CredentialWait::recheckCredential(QString agent)
{
    QPointer<SessionModel> self(&m_model);
    if (!m_model.connection || m_model.isDraft())
        co_return;
    co_await m_model.connection->refreshAgents();
    if (!self)
        co_return;
    // The wait is dropped here only if it is still for this agent and holds no message. With one
    // held, clearing it would leave the message unsent.
    if (m_model.awaitingCredential() != agent || unstarted || waitsForCredential(m_model.pending()))
        co_return;
    const auto listed = m_model.listedAgent(agent);
    if (!listed || (!listed->provider && connectState(*listed) == AgentConnectState::missing))
        co_return;
    m_model.setAwaitingCredential(std::nullopt);
}

void CredentialWait::awaitCredential(const QString &agent, const QString &clientID, std::optional<Permissions> goalPermissions)
{
    m_model.setAwaitingCredential(agent);
    auto list = m_model.pending();
    // The entry stays in the pending list and is marked as waiting instead of queued. The goal's
    // permissions are stored with it because sendAfterCredential passes them on later.
    for (auto &m : list) {
        if (m.clientID == clientID) {
            m.waitsForCredential = true;
            m.queued = false;
            m.goalPermissions = goalPermissions;
            break;
        }
    }
    m_model.setPending(list);
    m_model.setProblem(std::nullopt);
}

QCoro::Task<void> CredentialWait::sendAfterCredential()
{
    QPointer<SessionModel> self(&m_model);
    auto &sender = m_model.sender();
    auto &queue = m_model.pendingQueue();
    // The list can change at each await, so the loop walks a copy and looks every message up again
    // by clientID, skipping those gone or no longer waiting.
    const auto snapshot = m_model.pending();
    for (const auto &message : snapshot) {
        if (!self)
            co_return;
        // If sending the first of two messages starts a new wait, the second is skipped with its
        // mark intact and goes at the next resume.
        if (!message.waitsForCredential || m_model.awaitingCredential())
            continue;
        auto list = m_model.pending();
        const auto current = std::find_if(list.begin(), list.end(), [&](const PendingMessage &m) {
            return m.clientID == message.clientID && m.waitsForCredential;
        });
        if (current == list.end())
            continue;
        // Unmarked before sending, so that another run during the await does not send it twice and
        // a new refusal can mark it again.
        current->waitsForCredential = false;
        m_model.setPending(list);
        bool sent = false;
        // Asked anew for each message, since creating the chat for one may leave the next with a
        // live chat.
        if (m_model.isDraft()) {
            std::optional<MessageSender::GoalChoice> goalChoice;
            if (message.goalMinutes)
                goalChoice = MessageSender::GoalChoice{*message.goalMinutes, message.goalPermissions};
            sent = co_await sender.createIfDraft(message.content, goalChoice, message.clientID);
        } else if (!message.goalMinutes) {
            sent = co_await sender.prompt(message.content, message.clientID, false);
        } else {
            sent = co_await sender.goal(message.content, *message.goalMinutes, message.goalPermissions, message.clientID);
        }
        if (!self)
            co_return;
        if (!sent) {
            queue.removePending(message.clientID);
            queue.returnToComposer(message, didNotGo);
        }
    }
    if (m_model.awaitingCredential() || !unstarted)
        co_return;
    // Emptied before sending, so that a repeated refusal can store the message again without this
    // run clearing it.
    const auto again = *std::exchange(unstarted, std::nullopt);
    if (again.goalMinutes)
        co_await sender.sendWithGoal(again.content, *again.goalMinutes, std::nullopt);
    else
        co_await sender.send(again.content, false);
}

void CredentialWait::resumeAfterCredential()
{
    // Must come first: sendAfterCredential skips everything while a wait is set.
    m_model.setAwaitingCredential(std::nullopt);
    if (afterConnecting) {
        // Taken out before the call, so the action runs once and may set a new one itself.
        const auto action = std::exchange(afterConnecting, nullptr);
        action();
    }
    QPointer<SessionModel> self(&m_model);
    startTask("send after credential", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->credentialWait().sendAfterCredential();
    });
}

void CredentialWait::agentsChanged()
{
    const auto &awaited = m_model.awaitingCredential();
    // While setCredential is at work it resumes by itself, after the chat's keys are set; resuming
    // here would send too early.
    if (!awaited || connectingKey || !m_model.connection)
        return;
    for (const auto &agent : m_model.connection->agents()) {
        if (agent.id != *awaited)
            continue;
        if (agent.provider || connectState(agent) != AgentConnectState::missing)
            resumeAfterCredential();
        return;
    }
}

QCoro::Task<void> CredentialWait::setCredential(ApiKey key)
{
    QPointer<SessionModel> self(&m_model);
    QPointer<SessionConnection> link = m_model.connection;
    if (!link)
        co_return;
    connectingKey = true;
    // Lowers the flag on early returns and exceptions too, as a raised one would keep
    // agentsChanged from ever resuming.
    auto doneConnecting = qScopeGuard([self]() {
        if (self)
            self->credentialWait().connectingKey = false;
    });
    using Method = DaemonMethods::CredentialsSet;
    const QString method = QString::fromLatin1(Method::name);
    QJsonObject params = credentialParams(key, true);
    const QByteArray reply = co_await link->send(method, params);
    params = QJsonObject(); // the value leaves this frame with the request
    const auto held = decodeReply<Method>(reply);
    Q_UNUSED(held);
    if (!self)
        co_return;
    if (!link)
        throw CoreError::notConnected();
    co_await link->refresh();
    if (!self)
        co_return;
    // A chat with its own keys would not use the new one, so its map is replaced: {A: f1} and key
    // A with f2 gives {A: f2}. A chat without keys is left alone.
    if (const auto keys = m_model.info().keys; keys && !keys->isEmpty() && keys->value(key.envName) != key.fingerprint) {
        const StringMap only{{key.envName, key.fingerprint}};
        co_await m_model.settings().setKeys(only);
        if (!self)
            co_return;
    }
    // Lowered by hand because the guard acts only on return, and resumeAfterCredential may run an
    // action at once.
    connectingKey = false;
    if (m_model.awaitingCredential())
        resumeAfterCredential();
}
