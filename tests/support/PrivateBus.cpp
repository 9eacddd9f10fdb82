/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon on it and takes the address
 * from the daemon's output; connections are named after that address, and the destructor closes
 * them before it ends the daemon.
 */
#include "PrivateBus.h"

#include <QFile>

PrivateBus::PrivateBus()
{
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(m_folder.path())
                   .toUtf8());
    // Closing flushes the buffered text, so the daemon finds the whole configuration.
    file.close();
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the process that QProcess can terminate; descriptor 1 is
    // the output read below.
    m_daemon.setArguments(
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    m_daemon.start();
    if (!m_daemon.waitForStarted(10000))
        return;
    // Output may arrive in pieces; the 10 seconds apply to each wait, not to the whole loop.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    // Connections the code under test opened to this address go too.
    QDBusConnection::disconnectFromBus(QStringLiteral("vantle:") + m_address);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    // Qt keeps connection names process-wide, so the address keeps equal names on two buses apart.
    const QString full = name + QLatin1Char('@') + m_address;
    m_connections << full;
    return QDBusConnection::connectToBus(m_address, full);
}
