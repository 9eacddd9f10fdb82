#pragma once

// What the AI, daemon and SSH-key sections of a server's page (and their sheets) share: the app
// model and server they are for, the server's connection, its name for sentences, and one change
// signal that follows the connection's state, hello and update state and the saved record. Main
// thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class AppModel;
class ServerConnection;
struct Server;

class ServerSettingsSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *app READ appObject WRITE setAppObject NOTIFY changed)
    Q_PROPERTY(QString serverId READ serverIdText WRITE setServerIdText NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)

public:
    explicit ServerSettingsSection(QObject *parent = nullptr);
    ~ServerSettingsSection() override;

    void bind(AppModel *app, QUuid serverID);
    QObject *appObject() const;
    void setAppObject(QObject *app);
    QString serverIdText() const;
    void setServerIdText(const QString &id);

    AppModel *app() const;
    const QUuid &serverID() const { return m_serverID; }
    // The server's connection (made, not connected, when missing); none while unbound.
    ServerConnection *connection() const;
    std::optional<Server> server() const;
    // The saved name, or "this server" without a record.
    QString serverName() const;
    // A failure in the words of describeConnectionError, with the server's name.
    QString describe(const std::exception_ptr &error) const;

Q_SIGNALS:
    void changed();

protected:
    // Starts `work` on the main thread; it gets a guard that clears when this object goes.
    void run(const char *what, std::function<QCoro::Task<void>(QPointer<ServerSettingsSection>)> work);
    // Called after every bind to a server, once its signals are wired.
    virtual void bound() {}

private:
    QPointer<AppModel> m_app;
    QUuid m_serverID;
    QPointer<ServerConnection> m_wired;
};
