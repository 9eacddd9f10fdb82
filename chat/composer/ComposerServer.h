#pragma once

// What the composer reads of its chat's server connection and the one request it makes of it.

#include "connection/wire/ScheduleInfo.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class ComposerServer : public QObject {
    Q_OBJECT
public:
    enum class Link { failed, idle, connecting, connected, noDaemon };

    using QObject::QObject;

    // The daemon's version from its hello; none until the daemon has answered.
    virtual std::optional<QString> daemonVersion() const = 0;
    virtual Link link() const = 0;
    virtual bool waitingForUnlock() const = 0;
    virtual bool reconnecting() const = 0;
    virtual bool needsLogin() const = 0;
    // The saved server record still exists (the login sheet needs it).
    virtual bool hasServerRecord() const = 0;
    // A schedule of the connection is bound to this chat.
    virtual bool hasSchedule(const QString &chatID) const = 0;
    // Creates a repeat of the prompt for the chat; throws the connection's or the daemon's error.
    virtual QCoro::Task<void> createRepeat(QString chatID, QString prompt, ScheduleEvery every, bool goal) = 0;
    // Asks the main window to present the login sheet for the server.
    virtual void requestLogIn() = 0;

Q_SIGNALS:
    // Any of the values above changed.
    void changed();
};
