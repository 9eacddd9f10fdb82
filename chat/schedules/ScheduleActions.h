#pragma once

// The requests that act on one daemon-side schedule of a server (run now, pause or resume, delete),
// each followed by a fresh read of the server's lists, and the weekdays gate of a server's daemon.

#include "connection/wire/ScheduleInfo.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class ServerConnection;

namespace ScheduleActions {

// "schedules.run_now", then the lists read again; the chat the run went to, when the daemon says.
QCoro::Task<std::optional<QString>> runNow(ServerConnection *connection, QString scheduleID);
// Runs the schedule now and names the chat to show afterwards: the chat the run went to, else the
// schedule's own chat; after a failure (which is dropped) the schedule's chat, or none.
QCoro::Task<std::optional<QString>> runNowShowing(ServerConnection *connection, ScheduleInfo schedule);
// "schedules.update" with `enabled`, then the lists read again.
QCoro::Task<void> setEnabled(ServerConnection *connection, QString scheduleID, bool enabled);
// "schedules.delete", then the lists read again.
QCoro::Task<void> remove(ServerConnection *connection, QString scheduleID);

} // namespace ScheduleActions

// The server's daemon understands the weekdays repeat: it has greeted with version 0.5.1 or newer.
bool repeatAllowsWeekdays(const ServerConnection *connection);
