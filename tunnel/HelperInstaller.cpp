#include "tunnel/HelperInstaller.h"

#include "core/tunnel/HelperOwner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <QCoro/QCoroProcess>

#include <algorithm>
#include <vector>

#include <grp.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// Copies as root (unless the copy is the installed one already, as a package's is), runnable only
// by root and the chosen group, writes whom it is for beside it (root's own, read by the helper
// before it does anything), then gives the one capability (last: changing the owner or mode would
// drop it). Paths and ids come as arguments, never spliced into the script: $1 the app's copy, $2
// the installed path, $3 the owner's user id, $4 the group's id.
const QString script = QStringLiteral(
    "set -e; if [ \"$1\" != \"$2\" ]; then install -D -o root -g \"$4\" -m 0750 \"$1\" \"$2\"; "
    "else chown root:\"$4\" \"$2\"; chmod 0750 \"$2\"; fi; "
    "rm -f \"$2.owner.new\"; printf '%s\\n' \"$3\" > \"$2.owner.new\"; chown root:root \"$2.owner.new\"; "
    "chmod 0644 \"$2.owner.new\"; mv -f \"$2.owner.new\" \"$2.owner\"; "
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

// Runnable by root and its group only.
bool closedToOthers(const QString &path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & 07) == 0;
}

// Overwrites a secret's bytes where they lie; a buffer shared with another array is only let go.
void wipe(QByteArray &secret)
{
    if (!secret.isEmpty() && secret.isDetached())
        explicit_bzero(secret.data(), size_t(secret.size()));
    secret = QByteArray();
}

bool memberOf(gid_t wanted)
{
    if (getgid() == wanted || getegid() == wanted)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> mine(static_cast<size_t>(count));
    mine.resize(size_t(std::max(getgroups(count, mine.data()), 0)));
    return std::find(mine.begin(), mine.end(), wanted) != mine.end();
}
} // namespace

std::optional<uint> HelperInstaller::groupFor(const QString &named)
{
    if (!named.isEmpty()) {
        bool numeric = false;
        const uint id = named.toUInt(&numeric);
        if (numeric)
            return getgrgid(gid_t(id)) ? std::optional(id) : std::nullopt;
        const struct group *found = getgrnam(named.toLocal8Bit().constData());
        return found ? std::optional(uint(found->gr_gid)) : std::nullopt;
    }
    // Debian's group for people who may manage the network, when the person is in it.
    if (const struct group *netdev = getgrnam("netdev"); netdev && memberOf(netdev->gr_gid))
        return uint(netdev->gr_gid);
    return uint(getgid());
}

HelperInstaller::HelperInstaller() : HelperInstaller(ProgramPlaces::current()) {}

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
    const auto word = [&](int at) {
        return quint32(data[at]) | quint32(data[at + 1]) << 8 | quint32(data[at + 2]) << 16 | quint32(data[at + 3]) << 24;
    };
    const bool effective = word(0) & 0x1;
    constexpr int netAdmin = 12;
    return effective && (word(4) & (1u << netAdmin));
}

bool HelperInstaller::installed() const
{
    const QFileInfo info(m_installedPath);
    if (!info.isExecutable() || !rootOwnedAndClosed(m_installedPath) || !rootOwnedAndClosed(info.absolutePath()))
        return false;
    if (!hasNetAdmin(m_installedPath) || !closedToOthers(m_installedPath))
        return false;
    // Installed for someone else, it would refuse to run for this person.
    const auto owner = HelperOwner::readOwner(m_installedPath);
    if (!owner || *owner != getuid())
        return false;
    // An older helper is replaced by the app's copy.
    return !hasProgram() || digest(m_installedPath) == digest(m_appCopy);
}

std::optional<HelperInstaller::Way> HelperInstaller::firstWay(bool root, bool hasPkexec, bool hasSudo)
{
    // Run as root, the app needs nobody's consent to install for itself (and a root session, as
    // on a server or in a container, often has neither pkexec nor sudo).
    if (root)
        return Way::asRoot;
    if (hasPkexec)
        return Way::pkexec;
    if (hasSudo)
        return Way::sudo;
    return std::nullopt;
}

std::optional<HelperInstaller::Way> HelperInstaller::nextWay(Way way, const QString &output, bool hasSudo)
{
    if (way == Way::pkexec && hasSudo && output.contains(QStringLiteral("No authentication agent"), Qt::CaseInsensitive))
        return Way::sudo;
    return std::nullopt;
}

QCoro::Task<HelperInstall::Outcome> HelperInstaller::install(std::function<void()> prompting)
{
    const bool hasSudo = !QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty();
    auto way = firstWay(geteuid() == 0, !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty(), hasSudo);
    if (!way)
        co_return Outcome{Outcome::Kind::failed,
                          QCoreApplication::translate("HelperInstaller", "this computer has neither pkexec nor sudo.")};
    for (;;) {
        const Way tried = *way;
        const Ran ran = co_await run(tried, {}, prompting);
        way = nextWay(tried, ran.output, hasSudo);
        if (!way)
            co_return outcomeOf(tried, ran.exitCode, ran.output);
    }
}

QCoro::Task<HelperInstall::Outcome> HelperInstaller::installWithPassword(QByteArray password)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty()) {
        wipe(password);
        co_return Outcome{Outcome::Kind::failed, QCoreApplication::translate("HelperInstaller", "this computer has no sudo.")};
    }
    const Ran ran = co_await run(Way::sudoPassword, std::move(password), {});
    co_return outcomeOf(Way::sudoPassword, ran.exitCode, ran.output);
}

QCoro::Task<HelperInstaller::Ran> HelperInstaller::run(Way way, QByteArray password, std::function<void()> prompting)
{
    const QString named = qEnvironmentVariable("VANTLE_TUNNEL_GROUP");
    const auto group = groupFor(named);
    if (!group) {
        wipe(password);
        co_return Ran{1, QCoreApplication::translate("HelperInstaller", "there is no group “%1” on this computer.").arg(named)};
    }
    QString runner;
    QStringList arguments;
    switch (way) {
    case Way::asRoot:
        runner = QStringLiteral("/bin/sh");
        break;
    case Way::pkexec:
        runner = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        arguments << QStringLiteral("/bin/sh");
        break;
    case Way::sudo:
        // Without a terminal sudo cannot ask: this works only where no password is needed.
        runner = QStandardPaths::findExecutable(QStringLiteral("sudo"));
        arguments << QStringLiteral("-n") << QStringLiteral("/bin/sh");
        break;
    case Way::sudoPassword:
        // The password on sudo's input, with no prompt of its own; -k so that sudo always reads
        // it rather than leave it in the pipe for the script.
        runner = QStandardPaths::findExecutable(QStringLiteral("sudo"));
        arguments << QStringLiteral("-S") << QStringLiteral("-k") << QStringLiteral("-p") << QString()
                  << QStringLiteral("/bin/sh");
        break;
    }
    arguments << QStringLiteral("-c") << script << QStringLiteral("sh") << m_appCopy << m_installedPath
              << QString::number(getuid()) << QString::number(*group);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Their messages are read, so they come in the C locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProgram(runner);
    process.setArguments(arguments);
    auto running = qCoro(process);
    const bool started = co_await running.start();
    if (!started) {
        wipe(password);
        co_return Ran{1, process.errorString()};
    }
    if (way == Way::sudoPassword) {
        process.write(password.constData(), password.size());
        process.write("\n", 1);
    }
    wipe(password);
    process.closeWriteChannel();
    if (prompting)
        prompting();
    co_await running.waitForFinished(-1);
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    co_return Ran{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, output};
}
HelperInstall::Outcome HelperInstaller::outcomeOf(Way way, int exitCode, const QString &output)
{
    if (exitCode == 0)
        return Outcome{Outcome::Kind::installed, {}};
    const auto says = [&](const char *text) { return output.contains(QLatin1String(text), Qt::CaseInsensitive); };
    // Nobody could be asked for the password: no refusal of the person's, so the card shows
    // what happened and the command to install by hand.
    if (way == Way::pkexec && says("No authentication agent"))
        return Outcome{
            Outcome::Kind::failed,
            QCoreApplication::translate("HelperInstaller", "no authentication agent runs here to ask for your password.")};
    // sudo wants a password it cannot ask for here: the app asks for it itself.
    if (way == Way::sudo && says("password is required"))
        return Outcome{Outcome::Kind::needsPassword,
                       QCoreApplication::translate("HelperInstaller", "sudo asks for your password.")};
    if (way == Way::sudoPassword && (says("incorrect password") || says("Sorry, try again")))
        return Outcome{Outcome::Kind::wrongPassword, {}};
    // pkexec: 126 when the person dismissed the prompt, 127 when not authorised.
    if (way == Way::pkexec && (exitCode == 126 || exitCode == 127))
        return Outcome{Outcome::Kind::dismissed, {}};
    QString detail = output.section(u'\n', -1);
    if (detail.isEmpty())
        detail = exitCode < 0 ? QStringLiteral("the install was ended") : QStringLiteral("exit code %1").arg(exitCode);
    return Outcome{Outcome::Kind::failed, detail};
}

QString HelperInstaller::manualCommand() const
{
    const QString target = quoted(m_installedPath);
    const QString owner = quoted(m_installedPath + QStringLiteral(".owner"));
    const uint group = groupFor(qEnvironmentVariable("VANTLE_TUNNEL_GROUP")).value_or(uint(getgid()));
    // A package's copy is in its place already: it is only made this person's.
    const QString place = m_appCopy == m_installedPath
        ? QStringLiteral("sudo chown root:%1 %2 && sudo chmod 0750 %2").arg(group).arg(target)
        : QStringLiteral("sudo install -D -o root -g %1 -m 0750 %2 %3").arg(group).arg(quoted(m_appCopy), target);
    return QStringLiteral("%1 && echo %2 | sudo tee %3 >/dev/null && sudo chmod 0644 %3 && sudo setcap cap_net_admin+ep %4")
        .arg(place)
        .arg(getuid())
        .arg(owner, target);
}

QString HelperInstaller::appFolder() const
{
    return QFileInfo(m_appCopy).absolutePath();
}
