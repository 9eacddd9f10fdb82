#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testing_support {
// The test daemon (tools/testdaemon) as a child process listening on a Unix socket. Started by
// the constructor (throws std::runtime_error when it does not come up), killed by its pid when
// the object goes away.
class TestDaemonProcess {
public:
    // `socketPath` empty: a socket in a fresh temporary folder. `arguments` are passed on
    // (--hello, --greeting-delay, ...).
    explicit TestDaemonProcess(QStringList arguments = {}, QString socketPath = {});
    ~TestDaemonProcess();
    TestDaemonProcess(const TestDaemonProcess &) = delete;
    TestDaemonProcess &operator=(const TestDaemonProcess &) = delete;

    QString socketPath() const { return m_socketPath; }
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Kills the daemon at once (SIGKILL to its pid) and reaps it.
    void kill();

    // The test daemon's binary.
    static QString binaryPath();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_socketPath;
    QProcess m_process;
};
} // namespace testing_support
