#include "ServiceProcess.h"

#include <QRegularExpression>

#include <csignal>

#include <sys/prctl.h>

ServiceProcess::ServiceProcess(QStringList extra)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes takes its service with it.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Its relay keeps no margin of the disk it shares with the rest of the machine: a test run on
    // a nearly full disk is not refused for want of the relay's share of it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTLE_SERVICE_RELAY_LEAST_FREE"), QStringLiteral("0"));
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(VANTLE_SERVICE_PATH),
                    QStringList{QStringLiteral("serve"), QStringLiteral("--data"), m_data.path(), QStringLiteral("--port"),
                                QStringLiteral("0")}
                        + extra);
    QByteArray line;
    while (!line.contains('\n') && m_process.waitForReadyRead(20000))
        line += m_process.readAllStandardOutput();
    static const QRegularExpression listening(QStringLiteral(R"(listening on (\S+)(?: pin (\S+))?)"));
    const auto match = listening.match(QString::fromUtf8(line));
    if (!match.hasMatch())
        return;
    m_pin = match.captured(2);
    m_address = match.captured(1) + (m_pin.isEmpty() ? QString() : QLatin1Char('#') + m_pin);
}

ServiceProcess::~ServiceProcess()
{
    stop();
}

void ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}
