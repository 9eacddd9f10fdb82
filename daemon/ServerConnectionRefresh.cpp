// Reading the daemon's chat, agent and schedule lists again, and the loop that does it for
// daemons that do not push list changes.

#include "daemon/ServerConnection.h"

#include "core/Log.h"

#include <QHash>

#include <algorithm>

// Reads chats, agents and schedules one after another. A failure in the first two reaches the
// caller and skips the lists after it, while a failed schedule read is absorbed. The connection
// may be deleted while a request is waiting, so self is checked after each co_await before a
// member is touched.
QCoro::Task<void> ServerConnection::refresh()
{
    QPointer<ServerConnection> self(this);
    const Watch watch{true};

    const QString text = co_await send(QStringLiteral("sessions.list"), watch);
    if (!self)
        co_return;
    const SessionList listed = daemonJSONDecoder.decode<SessionList>(text);

    // Events keep the known records current between refreshes: a known chat ahead of the list
    // stays, with the listed archive date.
    QHash<QString, qsizetype> known;
    // If an id occurs twice in m_sessions, the first record is the one compared.
    for (qsizetype i = 0; i < m_sessions.size(); ++i)
        if (!known.contains(m_sessions[i].id))
            known.insert(m_sessions[i].id, i);
    // Built only from listed chats, so a known chat that the daemon no longer lists drops out
    // here.
    QList<SessionInfo> merged;
    merged.reserve(listed.sessions.size());
    for (const SessionInfo &chat : listed.sessions) {
        const auto it = known.constFind(chat.id);
        // A known record at lastSeq 12 beats a listed one at 10. At equal numbers the listed
        // record is taken.
        if (it != known.constEnd() && m_sessions[*it].lastSeq > chat.lastSeq) {
            SessionInfo kept = m_sessions[*it];
            kept.archivedAt = chat.archivedAt;
            merged.append(kept);
        } else {
            merged.append(chat);
        }
    }
    // Newest first. The stable sort leaves chats with the same updatedAt in the order they were
    // listed.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const SessionInfo &a, const SessionInfo &b) { return a.updatedAt > b.updatedAt; });
    writeSessions(merged);
    chatsListed = true;

    const AgentList agents = co_await request<AgentList>(QStringLiteral("agents.available"), watch);
    if (!self)
        co_return;
    setAgents(agents.agents);

    std::optional<ScheduleList> schedules;
    try {
        schedules = co_await request<ScheduleList>(QStringLiteral("schedules.list"), watch);
    } catch (const std::exception &e) {
        qCInfo(lcConnections, "listing schedules failed: %s", e.what());
    }
    if (!self)
        co_return;
    // When the schedules could not be read, the list is emptied rather than left at its old
    // content.
    setSchedules(schedules ? schedules->schedules : QList<ScheduleInfo>{});
    // True only if all three replies say they are watched. A reply without the flag, or a failed
    // schedule read, counts as no, and helloReceived then starts the refresh loop.
    watching = listed.watching.value_or(false) && agents.watching.value_or(false) && schedules &&
               schedules->watching.value_or(false);
}

void ServerConnection::startRefreshLoop()
{
    // Cancels the loop of an earlier start, so that two do not refresh side by side.
    if (refreshTask)
        refreshTask->cancel();
    QPointer<ServerConnection> self(this);
    refreshTask = startTask("refreshing the lists", [self](TaskHandle handle) -> QCoro::Task<void> {
        while (self && !handle.isCancelled()) {
            // A cancelled sleep lands here and goes on to the check below, which ends the task.
            try {
                co_await sleep(self->refreshInterval, handle);
            } catch (const TaskCancelled &) {
            }
            if (!self || handle.isCancelled())
                co_return;
            // A failed refresh does not end the loop. The next try comes after another
            // refreshInterval.
            try {
                co_await self->refresh();
            } catch (...) {
            }
        }
    });
}
