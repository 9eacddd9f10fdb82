#pragma once

// Tells when what the window's lists read of the servers may have changed: the saved servers, and
// of every saved server's connection its state, rest, retry, unlock wait, greeting, chat list and
// schedules. Each saved server gets its connection (made when missing), as the views that read it
// would.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUuid>

class AppModel;
class ServerConnection;

class ConnectionsWatcher : public QObject {
    Q_OBJECT
public:
    explicit ConnectionsWatcher(AppModel &app, QObject *parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    void follow();

    AppModel &m_app;
    // Cleared once the app model is gone: nothing is followed any more.
    QPointer<AppModel> m_alive;
    struct Followed {
        QPointer<ServerConnection> connection;
        QList<QMetaObject::Connection> links;
    };
    QHash<QUuid, Followed> m_followed;
};
