/*
 * Keeps the connection's schedule list in step with the changes it sends to the daemon. Creating
 * or changing a repeat puts the schedule from the reply straight into the list, while saving an
 * editor's schedule asks the connection to refresh its lists. List changes go through
 * setSchedules, which emits the connection's signal. Each coroutine tests its QPointer after a
 * wait, because the connection that owns this object may be gone.
 */
#include "connection/ConnectionSchedules.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"

#include <QPointer>
#include <QTimeZone>

namespace {
QString currentTimeZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}
} // namespace

ConnectionSchedules::ConnectionSchedules(ServerConnection &connection) : m_connection(connection) {}

void ConnectionSchedules::setSchedules(QList<ScheduleInfo> value)
{
    if (m_schedules == value)
        return;
    m_schedules = std::move(value);
    Q_EMIT m_connection.schedulesChanged();
}

std::optional<ScheduleInfo> ConnectionSchedules::schedule(const QString &sessionID) const
{
    // Schedules without a chat are passed over, and the first match wins.
    for (const auto &s : m_schedules)
        if (s.chatId && *s.chatId == sessionID)
            return s;
    return std::nullopt;
}

QCoro::Task<ScheduleInfo> ConnectionSchedules::createRepeat(QString sessionID, QString prompt, ScheduleEvery every, bool goal)
{
    QPointer<ServerConnection> self(&m_connection);
    const DaemonMethods::SchedulesCreateRepeat::Params params{sessionID, prompt, every, currentTimeZone(), goal};
    const auto reply = co_await m_connection.request<ScheduleReply>(
        QString::fromLatin1(DaemonMethods::SchedulesCreateRepeat::name), params);
    if (self) {
        QList<ScheduleInfo> list;
        // The list may already hold the new schedule if it was read during the request. Dropping
        // that entry first leaves it in the list once, at the end.
        for (const auto &s : m_schedules)
            if (s.id != reply.schedule.id)
                list << s;
        list << reply.schedule;
        setSchedules(std::move(list));
    }
    co_return reply.schedule;
}

QCoro::Task<void> ConnectionSchedules::changeRepeat(ScheduleInfo repeat, QString prompt, ScheduleEvery every)
{
    QPointer<ServerConnection> self(&m_connection);
    const DaemonMethods::SchedulesUpdateRepeat::Params params{repeat.id, prompt, every, currentTimeZone()};
    const auto reply = co_await m_connection.request<ScheduleReply>(
        QString::fromLatin1(DaemonMethods::SchedulesUpdateRepeat::name), params);
    if (!self)
        co_return;
    // Copied after the wait, so changes made to the list meanwhile are kept. If the repeat is no
    // longer listed, the reply is dropped and nothing is emitted.
    auto list = m_schedules;
    for (auto &s : list) {
        if (s.id == repeat.id) {
            s = reply.schedule;
            setSchedules(std::move(list));
            // The loop must end here, since the list it runs over has just been moved away.
            break;
        }
    }
}

QCoro::Task<void> ConnectionSchedules::saveSchedule(ScheduleParams params)
{
    QPointer<ServerConnection> self(&m_connection);
    // Outside the try block, so a failed save reaches the caller; only the refresh that follows is
    // caught.
    co_await m_connection.request<NoResult>(QString::fromLatin1(params.method()), params);
    if (!self)
        co_return;
    try {
        co_await m_connection.refresh();
    } catch (const std::exception &e) {
        // The schedule is saved; only the lists are behind. Read them again shortly.
        qCInfo(lcConnections, "reading the lists after saving a schedule failed: %s", e.what());
        startTask("reading the lists after saving a schedule", [self](TaskHandle handle) -> QCoro::Task<void> {
            try {
                co_await sleep(seconds(2), handle);
            } catch (const TaskCancelled &) {
                co_return;
            }
            // The connection may have gone during the two seconds.
            if (!self)
                co_return;
            try {
                co_await self->refresh();
            } catch (...) {
                // The refresh loop or the next use reads them again.
                qCInfo(lcConnections, "reading the lists again after saving a schedule failed: %s",
                       qUtf8Printable(errorText(std::current_exception())));
            }
        });
    }
}
