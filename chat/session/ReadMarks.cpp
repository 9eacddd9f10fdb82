// Marking a chat read as it is read.

#include "chat/session/SessionModel.h"

#include "daemon/wire/Replies.h"

QCoro::Task<void> SessionModel::markRead()
{
    QPointer<SessionModel> self(this);
    QPointer<SessionConnection> link = connection;
    if (m_isDraft || !link)
        co_return;
    const auto sessions = link->sessions();
    const auto listed = std::find_if(sessions.cbegin(), sessions.cend(),
                                     [this](const SessionInfo &info) { return info.id == state.info.id; });
    if (listed == sessions.cend())
        co_return;
    const qint64 seq = m_lastSeq;
    if (!listed->unread || seq <= 0)
        co_return;
    if (m_heldUnreadAt && *m_heldUnreadAt >= seq)
        co_return;
    if (!*listed->unread && (isWorking() || (listed->readSeq && *listed->readSeq >= seq)))
        co_return;
    setHeldUnreadAt(std::nullopt);
    try {
        QJsonObject params;
        params.insert(QStringLiteral("session_id"), state.info.id);
        params.insert(QStringLiteral("seq"), seq);
        const auto reply = co_await link->send(QStringLiteral("session.mark_read"), params);
        const auto session = daemonJSONDecoder.decode<SessionReply>(reply).session;
        if (link)
            link->replaceSession(session);
    } catch (...) {
        // A failed mark is not shown; the next call sends again while the chat still looks unread.
    }
}
