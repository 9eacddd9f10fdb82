#pragma once

// A view's use of its server's link: while a view that shows a server is on screen it holds one
// use of that server's connection (made when missing, and a resting link wakes), so the idle-rest
// policy leaves the link up. The use ends when the server changes or the view goes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class AppModel;
class ServerConnection;
Q_MOC_INCLUDE("app/model/AppModel.h")

class ServerUse : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    // The server's UUID text; empty for none.
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY serverIdChanged)

public:
    explicit ServerUse(QObject *parent = nullptr);
    ~ServerUse() override;

    AppModel *app() const;
    void setApp(AppModel *app);
    QString serverId() const;
    void setServerId(const QString &id);
    const std::optional<QUuid> &serverID() const { return m_serverID; }
    void setServerID(const std::optional<QUuid> &id);

Q_SIGNALS:
    void appChanged();
    void serverIdChanged();

private:
    void begin();
    void end();

    QPointer<AppModel> m_app;
    std::optional<QUuid> m_serverID;
    QPointer<ServerConnection> m_using;
};
