#pragma once

// A private D-Bus bus for one test: its own dbus-daemon with a configuration that starts no
// services on demand, so nothing of the user's desktop is reached or started. Services the test
// plays are registered on it through connections of their own.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the bus could not be started.
    const QString &address() const { return m_address; }
    // A new connection to the bus under `name` (one sender of its own).
    QDBusConnection connect(const QString &name) const;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    mutable QStringList m_connections;
};
