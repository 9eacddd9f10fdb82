#pragma once

// The menu of a server's tile on the servers overview (its click menu and its context menu alike):
// a new chat, a terminal, Files, the server's port forwards to switch on and off or a new one,
// and the server's page.

#include "app/sidebar/MenuEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class AppModel;
class ServerConnection;
class ForwardLibrary;
class ForwardRunner;
Q_MOC_INCLUDE("app/model/AppModel.h")
Q_MOC_INCLUDE("connection/ServerConnection.h")

class ServerTileMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY serverIDChanged)
    Q_PROPERTY(bool vpnSwitch READ vpnSwitch WRITE setVpnSwitch NOTIFY entriesChanged)
    Q_PROPERTY(QVariantList entries READ entriesVariant NOTIFY entriesChanged)
    // The server's connection, made when missing (not connected by this): the tile's presence mark.
    Q_PROPERTY(ServerConnection *connection READ connection NOTIFY serverIDChanged)

public:
    explicit ServerTileMenu(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    QString serverID() const;
    void setServerID(const QString &serverID);
    bool vpnSwitch() const { return m_vpnSwitch; }
    void setVpnSwitch(bool on);

    // The items for the server, its connection, its saved forwards and those switched on.
    static QList<MenuEntry> entries(const QUuid &serverID, const ServerConnection &connection,
                                    const ForwardLibrary &forwards, const ForwardRunner &runner, bool vpnSwitch);
    QList<MenuEntry> entries() const;
    ServerConnection *connection() const;
    QVariantList entriesVariant() const { return MenuEntry::toVariant(entries()); }

    // Runs an item: "newChat", "terminal", "files", "newForward", "serverInfo", or
    // "forward:<id>" to switch that forward.
    Q_INVOKABLE void trigger(const QString &action);

Q_SIGNALS:
    void appChanged();
    void serverIDChanged();
    void entriesChanged();

private:
    void rewatch();

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    bool m_vpnSwitch = false;
    QList<QMetaObject::Connection> m_watch;
};
