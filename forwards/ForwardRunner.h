#pragma once

// Which saved forwards are switched on and which servers are up for them. Starting a forward's
// listener is the forwards area's own work; what stands here is the state the app model and the
// connections change: a server coming up or going down, and stopping a forward.

#include "forwards/SavedForward.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

class ForwardRunner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The ids of the saved forwards that are switched on (on, onChanged).
    const QSet<QUuid> &on() const { return m_on; }
    void setOn(QSet<QUuid> on);
    // The servers whose link is up.
    const QSet<QUuid> &connectedServers() const { return m_connected; }

    // Stops a forward: it is no longer on. Never fails.
    QCoro::Task<void> stop(SavedForward forward);
    // Starts the saved forwards marked to start automatically (a main window came on screen).
    // Starting listeners is not part of this build yet: nothing is switched on.
    QCoro::Task<void> startAutomatically();
    // Stops every forward that is on (the app is quitting).
    QCoro::Task<void> stopAll();
    // A server's link came up or went down.
    void serverConnected(const QUuid &serverID);
    void serverDisconnected(const QUuid &serverID, const QString &name);

Q_SIGNALS:
    void onChanged();

private:
    QSet<QUuid> m_on;
    QSet<QUuid> m_connected;
};
