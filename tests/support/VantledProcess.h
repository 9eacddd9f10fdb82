#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testing_support {
// vantled, the real daemon, as a child process listening on a Unix socket with its test hooks on
// (methods that write chat events and play turns while no agent runs). Its data lives in a
// temporary folder of its own, kept across restart() and removed at the end. Started by the
// constructor (throws std::runtime_error when it does not come up), killed by its pid when the
// object goes away.
class VantledProcess {
public:
    // `socketPath` empty: a socket in the temporary folder. `home`: the daemon's home folder, where
    // its agents keep their state (their sign-ins); empty: one made in the temporary folder.
    explicit VantledProcess(QString socketPath = {}, QStringList arguments = {QStringLiteral("--test-hooks")}, QString home = {});
    ~VantledProcess();
    VantledProcess(const VantledProcess &) = delete;
    VantledProcess &operator=(const VantledProcess &) = delete;

    QString socketPath() const { return m_socketPath; }
    QString dataFolder() const { return m_folder.filePath(QStringLiteral("data")); }
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // SIGKILL to its pid, and reaps it.
    void kill();
    // Starts it again on the same socket and data (after kill()).
    void restart();

    static QString binaryPath();
    // The arguments of a daemon whose chats of the agent "scripted" run the scripted ACP agent
    // playing `script` (the echo runtime still plays every other agent).
    static QStringList scriptedAgentArguments(const QString &script);

private:
    void start();

    QTemporaryDir m_folder;
    QString m_socketPath;
    QStringList m_arguments;
    QString m_home;
    QProcess m_process;
};

// vantled with the scripted ACP agent playing tests/vantled/scripts/app-chat.json for chats of
// the agent "scripted".
class ScriptedAgentVantled : public VantledProcess {
public:
    explicit ScriptedAgentVantled(QString socketPath = {});
};
} // namespace testing_support
