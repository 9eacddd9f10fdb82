#pragma once

// The menu of a server's tile on the servers overview (its click menu and its context menu alike):
// a new chat, a terminal, Files, the server's port forwards to switch on and off or a new one,
// the "VPN" submenu (a picker of Off, All and Network for the server), and the server's page; and
// the tile's "VPN" badge while the VPN runs through the server.

#include "app/sidebar/MenuEntry.h"
#include "core/tunnel/TunnelWork.h"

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
    // The "VPN" badge: {shown, tint ("accent" while the VPN is on, else "secondary"), tooltip,
    // accessibleName}; not shown while the VPN does not run through the server.
    Q_PROPERTY(QVariantMap badge READ badgeVariant NOTIFY entriesChanged)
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

    // The items for the server, its connection, its saved forwards and those switched on; with
    // `vpnSwitch`, the "VPN" submenu titled "VPN through <name>", its choice checked by `mode`.
    static QList<MenuEntry> entries(const QUuid &serverID, const ServerConnection &connection, const ForwardLibrary &forwards,
                                    const ForwardRunner &runner, bool vpnSwitch, const QString &serverName = {},
                                    std::optional<TunnelPlan::Mode> mode = std::nullopt);
    QList<MenuEntry> entries() const;
    ServerConnection *connection() const;
    QVariantList entriesVariant() const { return MenuEntry::toVariant(entries()); }
    QVariantMap badgeVariant() const;

    // Runs an item: "newChat", "terminal", "files", "newForward", "serverInfo", "forward:<id>" to
    // switch that forward, or "vpn:off", "vpn:everything", "vpn:network" to choose the VPN.
    Q_INVOKABLE void trigger(const QString &action);

Q_SIGNALS:
    void appChanged();
    void serverIDChanged();
    void entriesChanged();

private:
    void rewatch();

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    bool m_vpnSwitch = true;
    QList<QMetaObject::Connection> m_watch;
};
