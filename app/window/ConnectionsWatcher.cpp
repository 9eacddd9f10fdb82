/*
 * Gathers the changes of the server list and of every saved server's connection into one changed
 * signal. follow() brings the set of followed connections in line with the list: it runs at
 * construction, on each list change, and again after a followed connection is destroyed. It can be
 * run at any time, as connections already followed are left alone.
 */
#include "app/window/ConnectionsWatcher.h"

#include "app/model/AppModel.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QSet>

ConnectionsWatcher::ConnectionsWatcher(AppModel &app, QObject *parent) : QObject(parent), m_app(app), m_alive(&app)
{
    connect(&app.store(), &ServerStore::serversChanged, this, [this] {
        // Follows first, so that whoever hears changed finds the new servers' connections already
        // linked.
        follow();
        Q_EMIT changed();
    });
    follow();
}

void ConnectionsWatcher::follow()
{
    if (!m_alive)
        return;
    QSet<QUuid> saved;
    for (const auto &server : m_app.store().servers()) {
        saved.insert(server.id);
        ServerConnection *connection = &m_app.connection(server.id);
        Followed &followed = m_followed[server.id];
        // Without this test each change of the list would link the same connection again, and one
        // event would emit changed several times.
        if (followed.connection == connection)
            continue;
        for (const auto &link : followed.links)
            disconnect(link);
        followed.links.clear();
        followed.connection = connection;
        auto &links = followed.links;
        const auto emitChanged = [this] { Q_EMIT changed(); };
        // The braced list needs all its signals to have the same type, so one with other
        // parameters must be connected separately.
        for (const auto signal :
             {&ServerConnection::stateChanged, &ServerConnection::sessionsChanged, &ServerConnection::restingChanged,
              &ServerConnection::reconnectingChanged, &ServerConnection::quietFailureChanged,
              &ServerConnection::waitingForUnlockChanged, &ServerConnection::helloChanged, &ServerConnection::needsLoginChanged,
              &ServerConnection::refusingNetworkChanged, &ServerConnection::keyOutcomeChanged,
              &ServerConnection::tryingKeysChanged, &ServerConnection::identityChangedChanged,
              &ServerConnection::schedulesChanged})
            links << connect(connection, signal, this, emitChanged);
        // A connection dropped from the registry goes: follow its successor, if the server stays.
        links << connect(connection, &QObject::destroyed, this, [this, id = server.id] {
            // The entry goes at once: a successor created at the same address would otherwise look
            // like the connection already followed and get no links.
            m_followed.remove(id);
            // Queued, so that the app is asked for a connection only after this destruction has
            // finished. A server no longer saved by then is not followed again.
            QMetaObject::invokeMethod(this, &ConnectionsWatcher::follow, Qt::QueuedConnection);
            Q_EMIT changed();
        });
    }
    // Drops servers that left the list. Their links are cut first, since a connection that
    // outlives its server could still emit changed. erase returns the next entry, so only the kept
    // ones step forward.
    for (auto it = m_followed.begin(); it != m_followed.end();) {
        if (saved.contains(it.key())) {
            ++it;
            continue;
        }
        for (const auto &link : it->links)
            disconnect(link);
        it = m_followed.erase(it);
    }
}
