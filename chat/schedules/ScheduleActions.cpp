/*
 * Sends the requests to run, enable, disable or delete a schedule, and after each reply refreshes
 * the connection so that its lists show the outcome. A missing connection or a failed request
 * reaches the caller as an exception, except in runNowShowing, which logs it and falls back to the
 * schedule's own chat.
 */
#include "chat/schedules/ScheduleActions.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/Versions.h"

#include <QPointer>

namespace {
using M = DaemonMethods;

// The lists read again on a connection that may have gone while the request ran.
QCoro::Task<void> refreshed(const QPointer<ServerConnection> &connection)
{
    if (!connection)
        throw CoreError::notConnected();
    co_await connection->refresh();
}
} // namespace

QCoro::Task<std::optional<QString>> ScheduleActions::runNow(ServerConnection *connection, QString scheduleID)
{
    // The connection can be deleted while the coroutine is suspended, so it is held by a guarded
    // pointer and refreshed() tests it again after the reply.
    QPointer<ServerConnection> guard(connection);
    if (!guard)
        throw CoreError::notConnected();
    // Made apart from the co_await: g++ 12 destroys an aggregate made inside a co_await expression twice.
    const M::ScheduleIdParams params{scheduleID};
    const auto reply = co_await guard->request<M::SchedulesRunNow::Reply>(QString::fromLatin1(M::SchedulesRunNow::name), params);
    // A refresh that fails makes the whole call throw, although the daemon has already taken the
    // request.
    co_await refreshed(guard);
    co_return reply.sessionId;
}

QCoro::Task<std::optional<QString>> ScheduleActions::runNowShowing(ServerConnection *connection, ScheduleInfo schedule)
{
    std::optional<QString> ranIn;
    try {
        ranIn = co_await runNow(connection, schedule.id);
    } catch (const std::exception &error) {
        // Nothing tells of a failed Run Now; a chat's repeat still shows its chat.
        qCInfo(lcConnections, "running a schedule now failed: %s", error.what());
        co_return schedule.chatId;
    }
    // The reply may name no chat; the one the schedule is bound to is then used, and that can be
    // empty too.
    co_return ranIn ? ranIn : schedule.chatId;
}

QCoro::Task<void> ScheduleActions::setEnabled(ServerConnection *connection, QString scheduleID, bool enabled)
{
    QPointer<ServerConnection> guard(connection);
    if (!guard)
        throw CoreError::notConnected();
    const M::SchedulesSetEnabled::Params params{scheduleID, enabled};
    co_await guard->request<NoResult>(QString::fromLatin1(M::SchedulesSetEnabled::name), params);
    co_await refreshed(guard);
}

QCoro::Task<void> ScheduleActions::remove(ServerConnection *connection, QString scheduleID)
{
    QPointer<ServerConnection> guard(connection);
    if (!guard)
        throw CoreError::notConnected();
    const M::ScheduleIdParams params{scheduleID};
    co_await guard->request<NoResult>(QString::fromLatin1(M::SchedulesDelete::name), params);
    co_await refreshed(guard);
}

bool repeatAllowsWeekdays(const ServerConnection *connection)
{
    // Before the daemon's greeting its version is not known, and the answer is no. Version 0.5.1
    // itself counts as new enough.
    return connection && connection->hello() && versionAtLeast(connection->hello()->daemon.version, QStringLiteral("0.5.1"));
}
