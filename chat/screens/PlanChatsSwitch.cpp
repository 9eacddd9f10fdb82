/*
 * Words the offer to move chats to a plan and carries it out. startSwitch launches switchChats as
 * a task, which sends one key change after another and counts the successes. The result becomes
 * m_outcome, which replaces the question and also blocks another start. Texts about the offer come
 * from m_offer as it was handed over, so they don't follow later changes in the chats.
 */
#include "chat/screens/PlanChatsSwitch.h"

#include "app/model/AppModel.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"

PlanChatsSwitch::PlanChatsSwitch(AppModel &app, QUuid serverID, AgentInfo agent, AgentPlan plan, PlanChatsOffer offer,
                                 QObject *parent)
    : QObject(parent),
      m_app(&app),
      m_serverID(serverID),
      m_agent(std::move(agent)),
      m_plan(std::move(plan)),
      m_offer(std::move(offer))
{}

QString PlanChatsSwitch::question() const
{
    const qsizetype n = m_offer.ready.size();
    if (n == 1)
        return tr("One %1 chat here uses the server's API key. Switch it to your %2?").arg(m_agent.name, m_plan.name);
    return tr("%1 %2 chats here use the server's API key. Switch them to your %3?")
        .arg(QString::number(n), m_agent.name, m_plan.name);
}

QString PlanChatsSwitch::switchTitle() const
{
    const qsizetype n = m_offer.ready.size();
    return n == 1 ? tr("Switch Chat") : tr("Switch %1 Chats").arg(n);
}

QString PlanChatsSwitch::footer() const
{
    QString text = tr("Each one's agent restarts between turns, and the conversation carries on.");
    if (m_offer.busy == 1)
        text += tr(" One chat is mid-turn and keeps its key.");
    else if (m_offer.busy > 1)
        text += tr(" %1 chats are mid-turn and keep their key.").arg(m_offer.busy);
    return text;
}

void PlanChatsSwitch::startSwitch()
{
    // Refuses a second run both during a switch and after one has left its outcome, so the chats
    // aren't sent through twice.
    if (m_working || m_outcome)
        return;
    startTask("switching chats to the plan", [self = QPointer<PlanChatsSwitch>(this)](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->switchChats();
    });
}

QCoro::Task<void> PlanChatsSwitch::switchChats()
{
    if (!m_app)
        co_return;
    // The object can be destroyed during any request below. Each path out of the await therefore
    // tests this pointer before touching a member.
    QPointer<PlanChatsSwitch> self(this);
    m_working = true;
    Q_EMIT changed();
    QPointer<ServerConnection> connection(&m_app->connection(m_serverID));
    int switched = 0;
    std::optional<QString> lastFailure;
    const QStringList ready = m_offer.ready;
    for (const QString &id : ready) {
        // The chat's present keys are looked up just before its own request, not once for the
        // whole list, so changes made during earlier requests are taken in. They stay empty when
        // the connection is gone or doesn't list the chat.
        std::optional<StringMap> keys;
        if (connection) {
            for (const auto &chat : connection->sessions()) {
                if (chat.id == id) {
                    keys = chat.keys;
                    break;
                }
            }
        }
        const DaemonMethods::SessionSetKeys::Params params{id, planChatKeys(keys, m_plan, m_agent)};
        try {
            // Thrown inside the try block so that a missing connection counts as this chat's
            // failure and gets the same wording as a failed request.
            if (!connection)
                throw CoreError::notConnected();
            const auto reply = co_await connection->request<SessionReply>(
                QString::fromLatin1(DaemonMethods::SessionSetKeys::name), params);
            if (!self)
                co_return;
            // Puts the session from the reply into the connection's list, so the local copy shows
            // the new state.
            if (connection)
                connection->replaceSession(reply.session);
            ++switched;
        } catch (...) {
            if (!self)
                co_return;
            const auto server = m_app ? m_app->store().server(m_serverID) : std::nullopt;
            // Only the latest reason is kept, as the outcome line has room for one; each failure
            // is logged.
            lastFailure = describeConnectionError(std::current_exception(),
                                                  server ? std::optional<QString>(server->name) : std::nullopt);
            qCInfo(lcChat, "moving a chat to the plan failed: %s", qUtf8Printable(*lastFailure));
        }
    }
    // With three chats and one failure this gives "Switched 2 chats. One didn't: " and the reason.
    const qsizetype failed = ready.size() - switched;
    QString outcome = switched == 1 ? tr("Switched one chat.") : tr("Switched %1 chats.").arg(switched);
    if (failed > 0 && lastFailure)
        outcome += QLatin1Char(' ') + (failed == 1 ? tr("One") : QString::number(failed)) + tr(" didn't: ") + *lastFailure;
    m_outcome = outcome;
    m_working = false;
    Q_EMIT changed();
    // After a partial switch done isn't emitted, so the outcome with its reason stays up.
    if (failed == 0)
        Q_EMIT done();
}
