#pragma once

// What a section of a server's page binds to: the app model and the server's id, both set from
// QML before the section shows, and the server's connection and saved name through them. A
// section learns of a new binding through `bound`, with the connection to follow (the previous
// one no longer reaches it). Main thread only.

#include "app/model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class ServerConnection;

class ServerSectionModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *app READ appObject WRITE setAppObject NOTIFY boundChanged)
    Q_PROPERTY(QString serverId READ serverIdText WRITE setServerIdText NOTIFY boundChanged)

public:
    using QObject::QObject;

    void bind(AppModel *app, QUuid serverID);
    QObject *appObject() const { return m_app; }
    void setAppObject(QObject *app);
    QString serverIdText() const;
    void setServerIdText(const QString &id);

    AppModel *app() const { return m_app; }
    const QUuid &serverID() const { return m_serverID; }
    // The server's connection (made when missing); null until both are set.
    ServerConnection *connection() const;
    // The saved server's name; none when no saved server has the id.
    std::optional<QString> serverName() const;

Q_SIGNALS:
    void boundChanged();

protected:
    virtual void bound(ServerConnection *connection) = 0;

private:
    QPointer<AppModel> m_app;
    QUuid m_serverID;
};
