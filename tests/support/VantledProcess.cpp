/*
 * Runs the daemon as a child process that a test can start, stop and start again. The constructor
 * settles the socket and home paths, then start() launches the program and blocks until its first
 * output line shows it is listening. kill() and restart() keep those paths, so a new run finds the
 * same socket and data.
 */
#include "VantledProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>

#include <stdexcept>

#include <signal.h>
#include <sys/prctl.h>

namespace testing_support {
QString VantledProcess::binaryPath()
{
    return QStringLiteral(VANTLED_PATH);
}

QStringList VantledProcess::scriptedAgentArguments(const QString &script)
{
    // The last argument holds both the agent's path and the script, split by a space:
    // "scripted=<agent path> <script>". The two-value arg() fills both places in one pass, so a
    // "%2" inside the path stays as it is.
    return {QStringLiteral("--test-hooks"), QStringLiteral("--test-agent"),
            QStringLiteral("scripted=%1 %2").arg(QStringLiteral(SCRIPTED_AGENT_PATH), script)};
}

ScriptedAgentVantled::ScriptedAgentVantled(QString socketPath)
    : VantledProcess(std::move(socketPath), scriptedAgentArguments(QStringLiteral(SCRIPTED_AGENT_APP_SCRIPT)))
{}

VantledProcess::VantledProcess(QString socketPath, QStringList arguments, QString home)
    : m_arguments(std::move(arguments)), m_home(std::move(home))
{
    if (!m_folder.isValid())
        throw std::runtime_error("no temporary folder for vantled");
    m_socketPath = socketPath.isEmpty() ? m_folder.filePath(QStringLiteral("vantled.sock")) : socketPath;
    if (m_home.isEmpty()) {
        m_home = m_folder.filePath(QStringLiteral("home"));
        QDir().mkpath(m_home);
    }
    start();
}

VantledProcess::~VantledProcess()
{
    kill();
}

void VantledProcess::start()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProgram(binaryPath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home);
    m_process.setProcessEnvironment(environment);
    m_process.setArguments(QStringList{QStringLiteral("--foreground"), QStringLiteral("--socket"), m_socketPath,
                                       QStringLiteral("--home"), dataFolder()}
                           + m_arguments);
    // The daemon dies with the test program, even when that crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start();
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("vantled did not start: " + m_process.errorString().toStdString());
    // It says "listening <path>" once it accepts clients.
    QDeadlineTimer deadline(20000);
    // A read may bring only part of a line, so this waits for a whole one; the 20 seconds cover
    // all the reads together.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            // When the constructor called start(), the throw below means ~VantledProcess() won't
            // run, so the child is ended here.
            kill();
            throw std::runtime_error("vantled did not come up (its errors are above)");
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("listening ")) {
        kill();
        throw std::runtime_error("vantled said: " + line.toStdString());
    }
}

void VantledProcess::restart()
{
    kill();
    start();
}

void VantledProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}
} // namespace testing_support
