/*
 * Launches the test daemon and holds the constructor until the daemon reports its socket, so that
 * a finished object can be connected to at once. When the start goes wrong after the process is
 * running, it is killed before the exception leaves. The destructor goes through the same kill(),
 * which does nothing for a process that has already ended.
 */
#include "TestDaemonProcess.h"

#include <QDeadlineTimer>

#include <stdexcept>

#include <signal.h>
#include <sys/prctl.h>

namespace testing_support {
QString TestDaemonProcess::binaryPath()
{
    return QStringLiteral(VANTLE_TESTDAEMON_PATH);
}

TestDaemonProcess::TestDaemonProcess(QStringList arguments, QString socketPath)
{
    if (socketPath.isEmpty()) {
        m_folder = std::make_unique<QTemporaryDir>();
        if (!m_folder->isValid())
            throw std::runtime_error("no temporary folder for the test daemon");
        socketPath = m_folder->filePath(QStringLiteral("vantled.sock"));
    }
    m_socketPath = socketPath;
    // Only stderr goes to the test's own output; stdout stays readable here for the daemon's first
    // line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProgram(binaryPath());
    m_process.setArguments(QStringList{QStringLiteral("--socket"), m_socketPath} + arguments);
    // The daemon dies with the test program, even when that crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start();
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("the test daemon did not start: " + m_process.errorString().toStdString());
    // It says "listening <path>" once its socket is ready.
    QDeadlineTimer deadline(10000);
    while (!m_process.canReadLine()) {
        // waitForReadyRead() also returns false when the process ends, so an early death is
        // reported without waiting out the ten seconds.
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            kill();
            throw std::runtime_error("the test daemon did not come up (its errors are above)");
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("listening ")) {
        kill();
        throw std::runtime_error("the test daemon said: " + line.toStdString());
    }
}

TestDaemonProcess::~TestDaemonProcess()
{
    kill();
}

void TestDaemonProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}
} // namespace testing_support
