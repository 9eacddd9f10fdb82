#pragma once

// The control at the trailing end of a server's row: the reachability mark while the link is up,
// at rest or waiting for this device to unlock; a spinner while connecting or while a reconnect
// started here runs; otherwise a button that reconnects at once.

#include <QObject>
#include <QPointer>
#include <QString>

class ServerConnection;
Q_MOC_INCLUDE("connection/ServerConnection.h")

class ServerReconnectButton : public QObject {
    Q_OBJECT
    Q_PROPERTY(ServerConnection *connection READ connection WRITE setConnection NOTIFY connectionChanged)
    // A reconnect started by reconnect() runs.
    Q_PROPERTY(bool trying READ trying NOTIFY tryingChanged)
    // "reachability", "spinner" or "button".
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)

public:
    explicit ServerReconnectButton(QObject *parent = nullptr);

    static QString modeOf(const ServerConnection &connection, bool trying);

    ServerConnection *connection() const;
    void setConnection(ServerConnection *connection);
    bool trying() const { return m_trying; }
    QString mode() const { return m_mode; }

    // Shows the spinner at once and reconnects now; the button comes back when the attempt ends,
    // connected or not.
    Q_INVOKABLE void reconnect();

Q_SIGNALS:
    void connectionChanged();
    void tryingChanged();
    void modeChanged();

private:
    void setTrying(bool value);
    void update();

    QPointer<ServerConnection> m_connection;
    QList<QMetaObject::Connection> m_watch;
    bool m_trying = false;
    QString m_mode = QStringLiteral("reachability");
};
