#pragma once

// A server connection's schedules and the repeats of its chats.

#include "connection/wire/ScheduleInfo.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class ServerConnection;
struct ScheduleParams;

// Holds the daemon's schedule list, which views observe through the connection (schedules,
// schedulesChanged), and sends the requests that change it. Owned by its connection; main thread
// only.
class ConnectionSchedules {
public:
    explicit ConnectionSchedules(ServerConnection &connection);
    ConnectionSchedules(const ConnectionSchedules &) = delete;
    ConnectionSchedules &operator=(const ConnectionSchedules &) = delete;

    const QList<ScheduleInfo> &schedules() const { return m_schedules; }
    // Notifies only on a change.
    void setSchedules(QList<ScheduleInfo> value);

    // The chat's repeat; none when it has none.
    std::optional<ScheduleInfo> schedule(const QString &sessionID) const;
    QCoro::Task<ScheduleInfo> createRepeat(QString sessionID, QString prompt, ScheduleEvery every, bool goal);
    QCoro::Task<void> changeRepeat(ScheduleInfo repeat, QString prompt, ScheduleEvery every);
    // Saves the editor's schedule. Succeeds once the daemon saved it: a failed list refresh
    // afterwards is tried again in the background instead of reporting a saved schedule as failed.
    QCoro::Task<void> saveSchedule(ScheduleParams params);

private:
    ServerConnection &m_connection;
    QList<ScheduleInfo> m_schedules;
};
