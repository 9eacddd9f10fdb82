#include "chat/transcript/views/AgentOutdatedCardState.h"

#include "agents/AgentDisplayName.h"
#include "agents/AgentUpdate.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "chat/transcript/views/ValueRefs.h"
#include "core/TaskHandle.h"

AgentOutdatedCardState::AgentOutdatedCardState(QObject *parent) : QObject(parent) {}

void AgentOutdatedCardState::setItem(const QVariant &item)
{
    m_item = item;
    follow();
    Q_EMIT itemChanged();
}

void AgentOutdatedCardState::setContext(TranscriptContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    follow();
    Q_EMIT itemChanged();
}

const AgentOutdated *AgentOutdatedCardState::outdated() const
{
    const TranscriptItem *item = valueIn<TranscriptItem>(m_item);
    const NoticeItem *notice = item ? item->as<NoticeItem>() : nullptr;
    const auto *kind = notice ? std::get_if<NoticeItem::AgentOutdatedNotice>(&notice->kind) : nullptr;
    return kind ? &kind->outdated : nullptr;
}

// Redraws when the chat moves on or its server's agents or their updates change.
void AgentOutdatedCardState::follow()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    SessionModel *session = m_context ? m_context->session() : nullptr;
    if (m_context)
        m_connections << connect(m_context, &TranscriptContext::sessionChanged, this, &AgentOutdatedCardState::follow);
    if (session) {
        m_connections << connect(session, &SessionModel::pendingChanged, this, &AgentOutdatedCardState::rebuild);
        m_connections << connect(session, &SessionModel::liveRowsChanged, this, &AgentOutdatedCardState::rebuild);
        m_connections << connect(session, &SessionModel::settledRowsChanged, this, &AgentOutdatedCardState::rebuild);
        if (session->connection)
            m_connections << connect(session->connection, &SessionConnection::agentsUpdated, this,
                                     &AgentOutdatedCardState::rebuild);
    }
    rebuild();
}

void AgentOutdatedCardState::rebuild()
{
    const AgentOutdated *notice = outdated();
    const TranscriptItem *item = valueIn<TranscriptItem>(m_item);
    SessionModel *session = m_context ? m_context->session() : nullptr;
    m_message = notice ? notice->message : QString();
    m_updatingText.clear();
    m_updatedText.clear();
    m_updateTitle.clear();
    m_note.clear();
    m_canTryAgain = false;
    if (!notice || !session) {
        m_phase = QStringLiteral("hidden");
    } else if (!session->pending().isEmpty() || session->state.movedOn(item->id())) {
        m_phase = QStringLiteral("stale");
    } else if (!session->connection) {
        m_phase = QStringLiteral("hidden");
    } else {
        SessionConnection *link = session->connection;
        std::optional<AgentInfo> listed;
        for (const auto &agent : link->agents()) {
            if (agent.id == notice->agent) {
                listed = agent;
                break;
            }
        }
        const QString name = listed ? listed->name : agentDisplayName(notice->agent);
        const auto state = link->agentUpdate(notice->agent);
        const bool newer = listed && listed->version && (!notice->installed || *listed->version != *notice->installed);
        if (state && state->is(AgentUpdate::Kind::updating)) {
            m_phase = QStringLiteral("updating");
            m_updatingText = tr("Updating %1… This can take a few minutes.").arg(name);
        } else if (newer) {
            m_phase = QStringLiteral("updated");
            m_updatedText = tr("%1 is updated to %2.").arg(name, *listed->version);
            m_canTryAgain = session->canSendAgain();
        } else {
            m_phase = QStringLiteral("offer");
            m_updateTitle = tr("Update ") + name;
            m_note = AgentUpdate::note(state, name, notice->installed).value_or(QString());
        }
    }
    Q_EMIT changed();
}

void AgentOutdatedCardState::update()
{
    const AgentOutdated *notice = outdated();
    SessionModel *session = m_context ? m_context->session() : nullptr;
    if (!notice || !session || !session->connection)
        return;
    startTask("updating an agent",
              [link = QPointer<SessionConnection>(session->connection), agent = notice->agent,
               to = notice->updateTarget()](TaskHandle) -> QCoro::Task<void> {
                  if (link)
                      co_await link->updateAgent(agent, to);
              });
}

void AgentOutdatedCardState::tryAgain()
{
    SessionModel *session = m_context ? m_context->session() : nullptr;
    if (!session)
        return;
    startTask("sending a message again", [model = QPointer<SessionModel>(session)](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->sendAgain();
    });
}
