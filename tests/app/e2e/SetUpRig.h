#pragma once

// A server with nothing on it but sshd, for the end-to-end tests of Set Up: a loopback sshd that
// takes the throwaway account's password (made only as root with CI=true), the account owning
// the test's folder where its daemon goes; and an agent program packed as npm packs one (its
// program runs the scripted ACP agent), so that Set Up installs it without fetching anything.

#include "SshServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup_rig {

// The system and machine Set Up finds on this computer ("Linux x86_64").
inline QString platform()
{
    QProcess uname;
    uname.start(QStringLiteral("uname"), {QStringLiteral("-s"), QStringLiteral("-m")});
    uname.waitForFinished();
    return QString::fromUtf8(uname.readAllStandardOutput()).simplified();
}

// Claude's adapter as npm packs a package, in a folder every account can read: its program runs
// the scripted ACP agent with `script` (which echoes without one). The package carries the
// scripted agent, as a real one carries its program: the agent's sandbox shows what its package
// holds, and never the build folder when that lies under /tmp. The package's path.
inline QString packClaudeStandIn(const QTemporaryDir &folder, const QString &script = {})
{
    QDir(folder.path()).mkpath(QStringLiteral("package"));
    QFile manifest(folder.filePath(QStringLiteral("package/package.json")));
    manifest.open(QIODevice::WriteOnly);
    manifest.write(
        R"({"name":"claude-stand-in","version":"1.0.0","bin":{"claude-code-acp":"agent.sh","scripted-acp-agent":"scripted-acp-agent"}})");
    manifest.close();
    const QString program = folder.filePath(QStringLiteral("package/scripted-acp-agent"));
    QFile::remove(program);
    QFile::copy(QStringLiteral(SCRIPTED_AGENT_PATH), program);
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                  | QFile::ReadGroup | QFile::ExeGroup);
    QFile agent(folder.filePath(QStringLiteral("package/agent.sh")));
    agent.open(QIODevice::WriteOnly);
    agent.write("#!/bin/sh\nexec \"$(dirname \"$(readlink -f \"$0\")\")/scripted-acp-agent\"");
    if (!script.isEmpty())
        agent.write(" '" + script.toLocal8Bit() + "'");
    agent.write("\n");
    agent.close();
    agent.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                         | QFile::ReadGroup | QFile::ExeGroup);
    QProcess tar;
    tar.setWorkingDirectory(folder.path());
    tar.start(QStringLiteral("tar"), {QStringLiteral("czf"), QStringLiteral("agent.tgz"), QStringLiteral("package")});
    tar.waitForFinished();
    ::chmod(folder.path().toLocal8Bit().constData(), 0755);
    ::chmod(folder.filePath(QStringLiteral("agent.tgz")).toLocal8Bit().constData(), 0644);
    return folder.filePath(QStringLiteral("agent.tgz"));
}

// An sshd that takes the throwaway account's password, with nothing installed for it.
struct BareServer {
    testing_support::ThrowawayAccount account;
    std::unique_ptr<testing_support::SshServer> sshd;
    uid_t uid = 0;

    // False when the account could not be made (not root, or CI is not set).
    bool start()
    {
        if (!account.isReady())
            return false;
        testing_support::SshServer::Options options;
        options.passwordLogins = true;
        sshd = std::make_unique<testing_support::SshServer>(options);
        uid = ::getpwnam(account.name().toLocal8Bit().constData())->pw_uid;
        for (const QString &path : {sshd->folder(), sshd->homeFolder(), sshd->homeFolder() + "/.ssh", sshd->authorizedKeysPath(),
                                    sshd->binFolder(), sshd->daemonHome()})
            if (QFileInfo::exists(path) && ::chown(path.toLocal8Bit().constData(), uid, 0) != 0)
                return false;
        return true;
    }
    // A file of the account's in its home folder.
    bool putFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = sshd->homeFolder() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        return ::chown(path.toLocal8Bit().constData(), uid, 0) == 0;
    }
    // The daemon Set Up started runs detached: it is stopped by its own pid file.
    void stopDaemon() const
    {
        if (!sshd)
            return;
        const QString program = sshd->daemonHome() + QStringLiteral("/bin/vantled");
        if (!QFile::exists(program))
            return;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTLED_HOME"), sshd->daemonHome());
        env.insert(QStringLiteral("VANTLED_SOCKET"), sshd->daemonSocketPath());
        env.insert(QStringLiteral("HOME"), sshd->homeFolder());
        process.setProcessEnvironment(env);
        process.start(program, {QStringLiteral("stop")});
        process.waitForFinished(20000);
    }
};

} // namespace setup_rig
