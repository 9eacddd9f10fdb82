#pragma once

// The actions on one saved server that the sidebar's server row offers, following the state of
// the server's connection: new chat, terminal and Files, a forward, set-up, the identity check,
// logging in, trying again, renaming, editing the connection and removing. Items that ask the
// window for something (a sheet, the removal's confirmation) are handed to the view as signals;
// the rest run here.

#include "app/sidebar/MenuEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class AppModel;
class ServerConnection;
struct Server;
Q_MOC_INCLUDE("app/model/AppModel.h")

class ServerMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY serverIDChanged)
    // Whether the VPN views show (off until the VPN feature is available).
    Q_PROPERTY(bool vpnSwitch READ vpnSwitch WRITE setVpnSwitch NOTIFY entriesChanged)
    // The items (MenuEntry::toVariant), rebuilt whenever what they follow changes.
    Q_PROPERTY(QVariantList entries READ entriesVariant NOTIFY entriesChanged)

public:
    explicit ServerMenu(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    QString serverID() const;
    void setServerID(const QString &serverID);
    bool vpnSwitch() const { return m_vpnSwitch; }
    void setVpnSwitch(bool on);

    // The items for a server and its connection, in order.
    // With `vpnSwitch`, "Use as VPN" (or "Turn Off VPN" while `routed`, the VPN going through the
    // server), and "Install Tunnel Helper…" while `helperWaits`.
    static QList<MenuEntry> entries(const ServerConnection &connection, bool vpnSwitch, bool routed = false,
                                    bool helperWaits = false);
    QList<MenuEntry> entries() const;
    QVariantList entriesVariant() const { return MenuEntry::toVariant(entries()); }

    // Runs the item with the action word; an item not offered now does nothing.
    Q_INVOKABLE void trigger(const QString &action);

Q_SIGNALS:
    void appChanged();
    void serverIDChanged();
    void entriesChanged();
    // A sheet of the server: "setUp", "checkIdentity", "logIn", "renameServer", "editConnection".
    void present(const QString &sheet);
    // "Remove Server…": the owner asks for confirmation.
    void remove();

private:
    void rewatch();
    ServerConnection *connection() const;

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    bool m_vpnSwitch = true;
    QList<QMetaObject::Connection> m_watch;
};
