#include "SshServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {
namespace {
QString sshdBinary()
{
    for (const char *candidate : {"/usr/sbin/sshd", "/usr/local/sbin/sshd", "/sbin/sshd"})
        if (QFile::exists(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    throw std::runtime_error("sshd is not installed (scripts/setup installs openssh-server)");
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    return probe.serverPort();
}

bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {}, QByteArray *output = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return false;
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every process below `root`, read from /proc; children before their own children.
QList<pid_t> descendants(pid_t root)
{
    QMultiHash<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.insert(pid_t(fields.at(1).toInt()), pid);
    }
    QList<pid_t> found;
    QList<pid_t> queue{root};
    while (!queue.isEmpty()) {
        const pid_t parent = queue.takeFirst();
        for (const pid_t child : children.values(parent)) {
            found.append(child);
            queue.append(child);
        }
    }
    return found;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("can't write " + path.toStdString());
}
} // namespace

QString SshServer::currentUser()
{
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

SshServer::SshServer() : SshServer(Options{}) {}

SshServer::SshServer(Options options) : m_options(std::move(options))
{
    if (!m_folder.isValid())
        throw std::runtime_error("no temporary folder for sshd");
    QDir(m_folder.path()).mkpath(QStringLiteral("home/.ssh"));
    QDir(m_folder.path()).mkpath(QStringLiteral("bin"));
    QDir(m_folder.path()).mkpath(QStringLiteral("vantled"));
    writeFile(authorizedKeysPath(), {});
    const QString keyPath = m_folder.filePath(QStringLiteral("host_ed25519"));
    if (!run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-C", "test-host", "-f", keyPath}))
        throw std::runtime_error("ssh-keygen could not make a host key");
    QFile pub(keyPath + QStringLiteral(".pub"));
    pub.open(QIODevice::ReadOnly);
    m_hostKey = QString::fromUtf8(pub.readAll()).section(QLatin1Char(' '), 0, 1);
    // Privilege separation needs this folder when sshd runs as root.
    if (getuid() == 0 && !QFile::exists(QStringLiteral("/run/sshd"))) {
        ::mkdir("/run/sshd", 0755);
        ::chmod("/run/sshd", 0755);
    }
    // A port can be taken between probing and binding: try a few.
    for (int attempt = 0;; ++attempt) {
        try {
            start(freePort());
            return;
        } catch (const std::runtime_error &) {
            if (attempt == 4)
                throw;
        }
    }
}

SshServer::~SshServer()
{
    stop();
}

QString SshServer::homeFolder() const
{
    return m_folder.filePath(QStringLiteral("home"));
}

QString SshServer::authorizedKeysPath() const
{
    return m_folder.filePath(QStringLiteral("home/.ssh/authorized_keys"));
}

QString SshServer::host()
{
    const QString rigAddress = qEnvironmentVariable("VANTLE_RIG_SERVER_ADDRESS");
    return rigAddress.isEmpty() ? QStringLiteral("127.0.0.1") : rigAddress;
}

QString SshServer::daemonSocketPath() const
{
    return m_folder.filePath(QStringLiteral("vantled.sock"));
}

QString SshServer::daemonHome() const
{
    return m_folder.filePath(QStringLiteral("vantled"));
}

QString SshServer::binFolder() const
{
    return m_folder.filePath(QStringLiteral("bin"));
}

QString SshServer::log() const
{
    QFile f(m_folder.filePath(QStringLiteral("sshd.log")));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

int SshServer::sessionProcesses() const
{
    if (m_process.state() == QProcess::NotRunning)
        return 0;
    return int(descendants(pid_t(m_process.processId())).size());
}

void SshServer::authorize(const QString &publicLine)
{
    QFile f(authorizedKeysPath());
    if (!f.open(QIODevice::Append))
        throw std::runtime_error("can't write the authorized keys");
    f.write(publicLine.trimmed().toUtf8() + '\n');
}

void SshServer::start(quint16 port)
{
    m_port = port;
    const QString dir = m_folder.path();
    QStringList config = {
        QStringLiteral("ListenAddress %1").arg(host()),
        QStringLiteral("Port %1").arg(m_port),
        QStringLiteral("HostKey %1/host_ed25519").arg(dir),
        QStringLiteral("PidFile %1/sshd.pid").arg(dir),
        QStringLiteral("AuthorizedKeysFile %1").arg(authorizedKeysPath()),
        QStringLiteral("StrictModes no"),
        QStringLiteral("UsePAM no"),
        QStringLiteral("PubkeyAuthentication yes"),
        QStringLiteral("PasswordAuthentication %1").arg(m_options.passwordLogins ? "yes" : "no"),
        QStringLiteral("KbdInteractiveAuthentication no"),
        QStringLiteral("PermitRootLogin yes"),
        QStringLiteral("MaxAuthTries %1").arg(m_options.maxAuthTries),
        QStringLiteral("AllowTcpForwarding yes"),
        QStringLiteral("AllowStreamLocalForwarding yes"),
        m_options.sftpSubsystem.isEmpty() ? QStringLiteral("Subsystem sftp internal-sftp -u 022 -d %1").arg(homeFolder())
                                          : QStringLiteral("Subsystem sftp %1").arg(m_options.sftpSubsystem),
        // Sessions get the test's own home, so the account's shell start-up files (which may print,
        // or wait on a lock for a minute) take no part in the tests; npm run in them asks nothing
        // of the network (packages come from files), not even whether a newer npm is out. An
        // account service a test's Set Up starts keeps no disk margin for its relay: the tests'
        // disk is shared with builds, whose growth would otherwise refuse the relay's deposits.
        QStringLiteral("SetEnv VANTLED_SOCKET=%1 VANTLED_HOME=%2 PATH=%3:/usr/local/bin:/usr/bin:/bin HOME=%4 "
                       "npm_config_offline=true npm_config_update_notifier=false npm_config_audit=false "
                       "npm_config_fund=false VANTLE_SERVICE_RELAY_LEAST_FREE=0")
            .arg(daemonSocketPath(), daemonHome(), binFolder(), homeFolder()),
        QStringLiteral("UseDNS no"),
        QStringLiteral("LogLevel VERBOSE"),
    };
    config += m_options.extraConfig;
    const QString configPath = m_folder.filePath(QStringLiteral("sshd_config"));
    writeFile(configPath, config.join(QLatin1Char('\n')).toUtf8() + '\n');

    const QStringList arguments = {QStringLiteral("-D"), QStringLiteral("-f"), configPath, QStringLiteral("-E"),
                                   m_folder.filePath(QStringLiteral("sshd.log"))};
    const QString rigNamespace = qEnvironmentVariable("VANTLE_RIG_SERVER_NS");
    if (rigNamespace.isEmpty()) {
        m_process.setProgram(sshdBinary());
        m_process.setArguments(arguments);
    } else {
        // `ip netns exec` runs sshd in place of itself: the pid stays the listener's.
        m_process.setProgram(QStringLiteral("ip"));
        m_process.setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), rigNamespace, sshdBinary()}
                               + arguments);
    }
    // sshd dies with the test program, even when the program is killed or crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("sshd did not start: " + m_process.errorString().toStdString());
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning)
            throw std::runtime_error("sshd stopped at once: " + log().toStdString());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(host()), m_port);
        if (probe.waitForConnected(200) && probe.waitForReadyRead(2000) && probe.readLine().startsWith("SSH-"))
            return;
        QThread::msleep(50);
    }
    stop();
    throw std::runtime_error("sshd did not come up: " + log().toStdString());
}

void SshServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The connection processes start sessions of their own: they are found as descendants of
    // the listener before it goes (afterwards they belong to another parent).
    const QList<pid_t> connections = descendants(pid_t(m_process.processId()));
    m_process.kill(); // SIGKILL to the listener's pid
    for (const pid_t pid : connections)
        ::kill(pid, SIGKILL);
    m_process.waitForFinished(10000);
}

void SshServer::restart()
{
    stop();
    // The port was just released; its old connections may hold it briefly.
    for (int attempt = 0;; ++attempt) {
        try {
            start(m_port);
            return;
        } catch (const std::runtime_error &) {
            if (attempt == 4)
                throw;
            QThread::msleep(200);
        }
    }
}

namespace {
// Each throwaway account's comment names the process that made it: its pid, the time it started
// (in clock ticks since boot, as /proc says it) and the boot it ran in. An account so marked whose
// process no longer runs was left by a run that died before its cleanup.
const QString accountMark = QStringLiteral("vantle test account of ");

QString bootID()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

// The start time of process `pid` from /proc/<pid>/stat (the 22nd field, counted after the
// command's name, which may hold spaces and parentheses), or empty when it doesn't run.
QString startTimeOf(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

QString markOfThisProcess()
{
    const QString pid = QString::number(getpid());
    return accountMark + QStringLiteral("pid %1 started %2 boot %3").arg(pid, startTimeOf(pid), bootID());
}

// Removes the throwaway accounts (and their sudoers entries) that runs which died left behind:
// only accounts named as these tests name them and carrying their mark, whose process is gone.
void removeAccountsOfDeadRuns()
{
    QFile passwd(QStringLiteral("/etc/passwd"));
    if (!passwd.open(QIODevice::ReadOnly))
        return;
    const QString boot = bootID();
    const QList<QByteArray> lines = passwd.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(':'));
        if (fields.size() < 5 || !fields[0].startsWith(QLatin1String("vantletest")) || !fields[4].startsWith(accountMark))
            continue;
        const QStringList mark = fields[4].mid(accountMark.size()).split(QLatin1Char(' '));
        if (mark.size() != 6 || mark[0] != QLatin1String("pid") || mark[2] != QLatin1String("started")
            || mark[4] != QLatin1String("boot"))
            continue;
        const bool alive = mark[5] == boot && !mark[3].isEmpty() && startTimeOf(mark[1]) == mark[3];
        if (alive)
            continue;
        QFile::remove(QStringLiteral("/etc/sudoers.d/") + fields[0]);
        if (run(QStringLiteral("userdel"), {fields[0]}))
            std::fprintf(stderr, "[ note ] removed the throwaway account %s left by a run that ended before its cleanup\n",
                         fields[0].toLocal8Bit().constData());
    }
}
} // namespace

ThrowawayAccount::ThrowawayAccount()
{
    if (getuid() != 0 || qEnvironmentVariable("CI") != QLatin1String("true")) {
        m_reason = QStringLiteral("password logins need a throwaway account, which the tests make only as root with CI=true");
        return;
    }
    static const bool swept = (removeAccountsOfDeadRuns(), true);
    Q_UNUSED(swept);
    const QString name = QStringLiteral("vantletest%1").arg(QRandomGenerator::system()->bounded(100000, 999999));
    if (!run(QStringLiteral("useradd"), {"-M", "-d", m_home.path(), "-s", "/bin/sh", "-c", markOfThisProcess(), name})) {
        m_reason = QStringLiteral("useradd failed");
        return;
    }
    const QString password = QStringLiteral("pw-%1").arg(QRandomGenerator::system()->generate64(), 0, 16);
    if (!run(QStringLiteral("chpasswd"), {}, (name + QLatin1Char(':') + password + QLatin1Char('\n')).toUtf8())) {
        run(QStringLiteral("userdel"), {name});
        m_reason = QStringLiteral("chpasswd failed");
        return;
    }
    ::chown(m_home.path().toLocal8Bit().constData(), getpwnam(name.toLocal8Bit().constData())->pw_uid, 0);
    m_name = name;
    m_password = password;
    std::fprintf(stderr, "[ note ] made the throwaway account %s for password logins; it is removed after the test\n",
                 name.toLocal8Bit().constData());
}

bool ThrowawayAccount::allowSudo()
{
    if (m_name.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/sudo")))
        return false;
    QDir().mkpath(QStringLiteral("/etc/sudoers.d"));
    const QString path = QStringLiteral("/etc/sudoers.d/") + m_name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.write((m_name + QStringLiteral(" ALL=(ALL) ALL\n")).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ReadGroup);
    m_sudoers = path;
    // sudo reads /etc/sudoers.d only when the main file says so (Debian's does).
    std::fprintf(stderr, "[ note ] wrote %s so the throwaway account may use sudo; it is removed after the test\n",
                 path.toLocal8Bit().constData());
    return true;
}

ThrowawayAccount::~ThrowawayAccount()
{
    if (!m_sudoers.isEmpty())
        QFile::remove(m_sudoers);
    if (!m_name.isEmpty())
        run(QStringLiteral("userdel"), {m_name});
}
} // namespace testing_support
