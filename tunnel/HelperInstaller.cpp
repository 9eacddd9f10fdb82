#include "tunnel/HelperInstaller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <QCoro/QCoroProcess>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// Copies as root, read-only for others (unless the copy is the installed one already, as a
// package's is), then gives the one capability. Paths come as arguments, never spliced into the
// script.
const QString script = QStringLiteral(
    "set -e; if [ \"$1\" != \"$2\" ]; then install -D -o root -g root -m 0755 \"$1\" \"$2\"; fi; "
    "if command -v setcap >/dev/null 2>&1; then setcap cap_net_admin+ep \"$2\"; else /usr/sbin/setcap cap_net_admin+ep \"$2\"; fi");

QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QStringLiteral("'") + out + QStringLiteral("'");
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool rootOwnedAndClosed(const QString &path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == 0 && (info.st_mode & 022) == 0;
}
} // namespace

HelperInstaller::HelperInstaller()
    : HelperInstaller(ProgramPlaces::current())
{
}

HelperInstaller::HelperInstaller(const ProgramPlaces::Places &places)
{
    const QString own = places.helpers + QStringLiteral("/vantle-tunnel");
    m_appCopy = qEnvironmentVariable("VANTLE_TUNNEL_PROGRAM");
    if (m_appCopy.isEmpty())
        m_appCopy = own;
    m_installedPath = qEnvironmentVariable("VANTLE_TUNNEL_INSTALLED");
    if (m_installedPath.isEmpty())
        m_installedPath = places.installed ? own : QStringLiteral("/usr/local/libexec/vantle/vantle-tunnel");
}

bool HelperInstaller::hasProgram() const
{
    return QFileInfo(m_appCopy).isExecutable();
}

bool HelperInstaller::hasNetAdmin(const QString &path)
{
    // struct vfs_cap_data: magic and flags, then permitted and inheritable words (little endian).
    unsigned char data[24] = {};
    const ssize_t size = getxattr(QFile::encodeName(path).constData(), "security.capability", data, sizeof data);
    if (size < 12)
        return false;
    const auto word = [&](int at) { return quint32(data[at]) | quint32(data[at + 1]) << 8 | quint32(data[at + 2]) << 16 | quint32(data[at + 3]) << 24; };
    const bool effective = word(0) & 0x1;
    constexpr int netAdmin = 12;
    return effective && (word(4) & (1u << netAdmin));
}

bool HelperInstaller::installed() const
{
    const QFileInfo info(m_installedPath);
    if (!info.isExecutable() || !rootOwnedAndClosed(m_installedPath) || !rootOwnedAndClosed(info.absolutePath()))
        return false;
    if (!hasNetAdmin(m_installedPath))
        return false;
    // An older helper is replaced by the app's copy.
    return !hasProgram() || digest(m_installedPath) == digest(m_appCopy);
}

QCoro::Task<HelperInstall::Outcome> HelperInstaller::install(std::function<void()> prompting)
{
    QString runner;
    QStringList arguments;
    if (geteuid() == 0) {
        // Run as root, the app needs nobody's consent to install for itself (and a root session,
        // as on a server or in a container, often has neither pkexec nor sudo).
        runner = QStringLiteral("/bin/sh");
    } else if (runner = QStandardPaths::findExecutable(QStringLiteral("pkexec")); !runner.isEmpty()) {
        arguments << QStringLiteral("/bin/sh");
    } else {
        runner = QStandardPaths::findExecutable(QStringLiteral("sudo"));
        if (runner.isEmpty())
            co_return Outcome{Outcome::Kind::failed,
                              QCoreApplication::translate("HelperInstaller", "this computer has neither pkexec nor sudo.")};
        // Without a terminal sudo cannot ask: it works only where no password is needed.
        arguments << QStringLiteral("-n") << QStringLiteral("/bin/sh");
    }
    arguments << QStringLiteral("-c") << script << QStringLiteral("sh") << m_appCopy << m_installedPath;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(runner);
    process.setArguments(arguments);
    auto running = qCoro(process);
    const bool started = co_await running.start();
    if (!started)
        co_return Outcome{Outcome::Kind::failed, process.errorString()};
    if (prompting)
        prompting();
    co_await running.waitForFinished(-1);
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        co_return Outcome{Outcome::Kind::installed, {}};
    // pkexec: 126 when the person dismissed the prompt, 127 when not authorised.
    if (runner.endsWith(QStringLiteral("pkexec")) && (process.exitCode() == 126 || process.exitCode() == 127))
        co_return Outcome{Outcome::Kind::dismissed, {}};
    const QString last = output.section(u'\n', -1);
    QString detail = last;
    if (detail.isEmpty())
        detail = QStringLiteral("exit code %1").arg(process.exitCode());
    co_return Outcome{Outcome::Kind::failed, detail};
}

QString HelperInstaller::manualCommand() const
{
    const QString target = quoted(m_installedPath);
    if (m_appCopy == m_installedPath)
        return QStringLiteral("sudo setcap cap_net_admin+ep %1").arg(target);
    return QStringLiteral("sudo install -D -o root -g root -m 0755 %1 %2 && sudo setcap cap_net_admin+ep %2").arg(quoted(m_appCopy), target);
}

QString HelperInstaller::appFolder() const
{
    return QFileInfo(m_appCopy).absolutePath();
}
