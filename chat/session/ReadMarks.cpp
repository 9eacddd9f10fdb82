/*
 * Sends the chat's last event number to the daemon and puts the summary from the reply back into
 * the connection's list. markRead first runs a chain of checks, and each one that fails ends it
 * without a request. The two methods meet in the model's heldUnreadAt: holdUnread sets it,
 * markRead obeys it and clears it once newer events came.
 */
#include "chat/session/ReadMarks.h"

#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Log.h"
#include "connection/wire/Replies.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>

#include <algorithm>

ReadMarks::ReadMarks(SessionModel &model) : m_model(model) {}

QCoro::Task<void> ReadMarks::markRead()
{
    // The link can be destroyed during the request, so it is held weakly and tested again before
    // replaceSession. Nothing after the wait touches m_model.
    QPointer<SessionConnection> link = m_model.connection;
    if (m_model.isDraft() || !link)
        co_return;
    const QString chatID = m_model.state.info.id;
    const auto sessions = link->sessions();
    const auto listed = std::find_if(sessions.cbegin(), sessions.cend(),
                                     [&chatID](const SessionInfo &info) { return info.id == chatID; });
    if (listed == sessions.cend())
        co_return;
    const qint64 seq = m_model.lastSeq();
    if (!listed->unread || seq <= 0)
        co_return;
    // With a hold at 40, a last event of 40 sends nothing, while 41 passes and drops the hold
    // below.
    if (const auto &held = m_model.heldUnreadAt(); held && *held >= seq)
        co_return;
    // A chat not flagged unread is still reported when it is idle and its readSeq is absent or
    // behind, say 38 against 40.
    if (!*listed->unread && (m_model.isWorking() || (listed->readSeq && *listed->readSeq >= seq)))
        co_return;
    m_model.setHeldUnreadAt(std::nullopt);
    try {
        QJsonObject params;
        params.insert(QStringLiteral("session_id"), chatID);
        params.insert(QStringLiteral("seq"), seq);
        const auto reply = co_await link->send(QStringLiteral("session.mark_read"), params);
        const auto session = daemonJSONDecoder.decode<SessionReply>(reply).session;
        if (link)
            link->replaceSession(session);
    } catch (...) {
        // A failed mark is not shown: the next call sends again while the chat still looks unread.
        qCInfo(lcChat).noquote() << "session.mark_read failed:" << describeConnectionError(std::current_exception());
    }
}

void ReadMarks::holdUnread()
{
    m_model.setHeldUnreadAt(m_model.lastSeq());
}
