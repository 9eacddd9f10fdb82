// The event task of a daemon session: chat events, new chat lists and the end of the session.

#include "daemon/ServerConnection.h"

#include "chat/session/SessionModel.h"
#include "chat/session/SessionState.h"
#include "daemon/ConnectionServices.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// A listed chat's entry is rewritten for its sequence number and time alone at most this often.
constexpr double listedEntryRefresh = 60.0;

// Feeds a daemon's messages into the connection. One task awaits the stream and passes each
// message to handle, which routes it to the notification handler, the list merge, the
// disconnection or, for a chat event, the chat's list entry and model. The live and archived lists
// are replaced whole, through writeSessions and setArchived, which do nothing when the new value
// equals the old. The smaller setters keep the same rule through assign, whose result tells them
// whether to signal.
template <typename T>
bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}
} // namespace

void ServerConnection::startEvents(std::shared_ptr<EventStream> stream)
{
    // The task holds the stream strongly but the connection only weakly, so waiting for events
    // doesn't keep the connection alive.
    QPointer<ServerConnection> self(this);
    eventTask = startTask("daemon events", [self, stream](TaskHandle handle) -> QCoro::Task<void> {
        // A cancelled task stops waiting at once.
        handle.onCancel([stream] { stream->finish(); });
        co_await runEvents(self, stream, handle);
    });
}

// Works on its parameters alone, because the connection may be destroyed while next() is pending.
// An empty message ends the loop.
QCoro::Task<void> ServerConnection::runEvents(QPointer<ServerConnection> connection, std::shared_ptr<EventStream> stream,
                                              TaskHandle handle)
{
    for (;;) {
        auto message = co_await stream->next();
        // Checked after the wait, so a message that arrives together with a cancellation is
        // dropped.
        if (!message || handle.isCancelled())
            co_return;
        if (connection)
            connection->handle(*message);
    }
}

void ServerConnection::handle(const DaemonMessage &message)
{
    std::visit(
        [this](const auto &m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, DaemonMessage::Notification>) {
                handleNotification(m.method, m.params.toUtf8());
            } else if constexpr (std::is_same_v<M, DaemonMessage::SessionsChanged>) {
                applySessionsChanged(m.sessions);
            } else if constexpr (std::is_same_v<M, DaemonMessage::Disconnected>) {
                disconnected(m.reason, false);
            } else {
                const EventEnvelope &e = m.envelope;
                const auto at = std::find_if(m_sessions.cbegin(), m_sessions.cend(),
                                             [&](const SessionInfo &s) { return s.id == e.sessionId; });
                if (at != m_sessions.cend()) {
                    const SessionInfo &old = *at;
                    SessionInfo updated = old;
                    apply(updated, e);
                    // Putting the old sequence number and time back shows whether the event
                    // changed anything else.
                    SessionInfo same = updated;
                    same.lastSeq = old.lastSeq;
                    same.updatedAt = old.updatedAt;
                    const bool onlyTime = same == old;
                    const bool recent = std::abs(updated.updatedAt.secondsSince(old.updatedAt)) < listedEntryRefresh;
                    // The time is measured from the entry as last written, so skipped updates add
                    // up. If events move only the time, by 20 seconds each, those at 20 and 40 are
                    // skipped and the one at 60 is written. Any other change is written at once.
                    if (!(onlyTime && recent)) {
                        auto list = m_sessions;
                        list[at - m_sessions.cbegin()] = updated;
                        writeSessions(std::move(list));
                    }
                }
                // The model gets every event of its chat, also when the list entry was left alone
                // or the chat isn't in the live list.
                if (auto model = models.value(e.sessionId))
                    model->receive(e);
            }
        },
        message.value);
}

void ServerConnection::applySessionsChanged(const QList<SessionInfo> &list)
{
    // The list may be partial: chats it doesn't name stay where they are, and named ones are
    // placed anew. The index is filled from the live list first, so for an id in both lists the
    // live entry counts.
    QHash<QString, SessionInfo> index;
    for (const auto *known : {&m_sessions, &m_archived})
        for (const auto &info : *known)
            if (!index.contains(info.id))
                index.insert(info.id, info);

    QSet<QString> seen;
    QStringList fresh;
    for (const SessionInfo &entry : list) {
        const auto found = index.constFind(entry.id);
        const std::optional<SessionInfo> old =
            found == index.constEnd() ? std::nullopt : std::optional<SessionInfo>(*found);
        SessionInfo merged = entry;
        // An entry behind the known one is stale except for its archive time. With 12 known and 10
        // listed, the known entry stays and takes over only archivedAt; with 12 listed, the new
        // entry wins whole.
        if (old && entry.lastSeq < old->lastSeq) {
            merged = *old;
            merged.archivedAt = entry.archivedAt;
        }
        // An unknown chat counts as not archived, so one first listed as archived also reaches its
        // model.
        const std::optional<Date> oldArchived = old ? old->archivedAt : std::nullopt;
        if (oldArchived != merged.archivedAt) {
            if (auto model = models.value(entry.id))
                model->takeListedInfo(merged);
        }
        // Written back so that a second entry for the same id is compared with this result; the id
        // still goes into fresh only once.
        index.insert(entry.id, merged);
        if (!seen.contains(entry.id)) {
            seen.insert(entry.id);
            fresh << entry.id;
        }
    }

    QList<SessionInfo> live, archive;
    for (const auto &info : m_sessions)
        if (!seen.contains(info.id))
            live << info;
    for (const auto &info : m_archived)
        if (!seen.contains(info.id))
            archive << info;
    for (const auto &id : fresh) {
        const SessionInfo &info = index[id];
        (info.archivedAt ? archive : live) << info;
    }
    // Newest first. Chats with equal times keep the order in which they were gathered: unnamed
    // ones, then those from the list.
    std::stable_sort(live.begin(), live.end(),
                     [](const SessionInfo &a, const SessionInfo &b) { return b.updatedAt < a.updatedAt; });
    // Sorted by archive time, latest first; an entry without one is placed by its update time.
    std::stable_sort(archive.begin(), archive.end(), [](const SessionInfo &a, const SessionInfo &b) {
        return b.archivedAt.value_or(b.updatedAt) < a.archivedAt.value_or(a.updatedAt);
    });
    writeSessions(std::move(live));
    setArchived(std::move(archive));

    if (app)
        if (auto *services = app->services())
            services->noteSessions(list, serverID, false);
}

// The lists shrink before the models are dropped. An id in neither list still has its model
// dropped and is still forgotten by the services.
void ServerConnection::removeSessions(const QStringList &ids)
{
    const QSet<QString> gone(ids.cbegin(), ids.cend());
    const auto without = [&](const QList<SessionInfo> &from) {
        QList<SessionInfo> kept;
        for (const auto &info : from)
            if (!gone.contains(info.id))
                kept << info;
        return kept;
    };
    writeSessions(without(m_sessions));
    setArchived(without(m_archived));
    for (const auto &id : ids) {
        dropModel(id);
        if (app)
            if (auto *services = app->services())
                services->forgetChat(id);
    }
}

// ---- The lists ----

void ServerConnection::writeSessions(QList<SessionInfo> value)
{
    if (m_sessions == value)
        return;
    setSessions(std::move(value));
}

void ServerConnection::setArchived(QList<SessionInfo> value)
{
    if (assign(m_archived, std::move(value)))
        Q_EMIT archivedChanged();
}

void ServerConnection::setTerminals(QList<TerminalInfo> value)
{
    if (assign(m_terminals, std::move(value)))
        Q_EMIT terminalsListChanged();
}

void ServerConnection::setSignInTerminals(QList<TerminalInfo> value)
{
    if (assign(m_signInTerminals, std::move(value)))
        Q_EMIT signInTerminalsChanged();
}

void ServerConnection::setDaemonUpdate(std::optional<QJsonObject> value)
{
    if (assign(m_daemonUpdate, std::move(value)))
        Q_EMIT daemonUpdateChanged();
}
