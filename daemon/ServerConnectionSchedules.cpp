// A server's schedules and the repeats of its chats.

#include "daemon/ServerConnection.h"

#include "core/Log.h"
#include "daemon/wire/DaemonMethods.h"

#include <QTimeZone>

namespace {
// The zone of this device, sent along with every new or changed repeat.
QString currentTimeZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}
} // namespace

// Returns a copy of the first schedule tied to the chat. Schedules without a chatId are passed
// over.
std::optional<ScheduleInfo> ServerConnection::schedule(const QString &sessionID) const
{
    for (const auto &s : m_schedules)
        if (s.chatId && *s.chatId == sessionID)
            return s;
    return std::nullopt;
}

// The arguments are taken by value because the coroutine goes on using them after its first
// suspension, when a caller's references could be gone.
QCoro::Task<ScheduleInfo> ServerConnection::createRepeat(QString sessionID, QString prompt, ScheduleEvery every, bool goal)
{
    QPointer<ServerConnection> self(this);
    const DaemonMethods::SchedulesCreateRepeat::Params params{sessionID, prompt, every, currentTimeZone(), goal};
    const auto reply =
        co_await request<ScheduleReply>(QString::fromLatin1(DaemonMethods::SchedulesCreateRepeat::name), params);
    // Only the local list depends on the connection still being there. The caller gets the created
    // schedule either way.
    if (self) {
        // Any entry with the new id is left out before the reply is appended, so a list that
        // gained the schedule during the wait does not end up holding it twice.
        QList<ScheduleInfo> list;
        for (const auto &s : m_schedules)
            if (s.id != reply.schedule.id)
                list << s;
        list << reply.schedule;
        setSchedules(std::move(list));
    }
    co_return reply.schedule;
}

QCoro::Task<void> ServerConnection::changeRepeat(ScheduleInfo repeat, QString prompt, ScheduleEvery every)
{
    QPointer<ServerConnection> self(this);
    const DaemonMethods::SchedulesUpdateRepeat::Params params{repeat.id, prompt, every, currentTimeZone()};
    const auto reply =
        co_await request<ScheduleReply>(QString::fromLatin1(DaemonMethods::SchedulesUpdateRepeat::name), params);
    if (!self)
        co_return;
    // Copied after the wait, so changes that arrived meanwhile are kept. If the repeat has left
    // the list by then, nothing is set.
    auto list = m_schedules;
    for (auto &s : list) {
        if (s.id == repeat.id) {
            s = reply.schedule;
            setSchedules(std::move(list));
            // Needed for more than speed: list has just been moved from, so the loop must not go
            // on over it.
            break;
        }
    }
}

// A failure to save reaches the caller. A failure to read the lists afterwards does not, since the
// save itself went through.
QCoro::Task<void> ServerConnection::saveSchedule(ScheduleParams params)
{
    QPointer<ServerConnection> self(this);
    co_await request<NoResult>(QString::fromLatin1(params.method()), params);
    if (!self)
        co_return;
    try {
        co_await refresh();
    } catch (const std::exception &e) {
        // The schedule is saved; only the lists are behind. Read them again shortly.
        qCInfo(lcConnections, "reading the lists after saving a schedule failed: %s", e.what());
        // C++ allows no co_await inside a catch block, so the wait and the single further try run
        // in a task of their own. It holds self, not this, because the connection may go within
        // the two seconds.
        startTask("reading the lists after saving a schedule", [self](TaskHandle handle) -> QCoro::Task<void> {
            try {
                co_await sleep(seconds(2), handle);
            } catch (...) {
                co_return;
            }
            if (!self)
                co_return;
            try {
                co_await self->refresh();
            } catch (...) {
            }
        });
    }
}
