/*
 * Finds the process that listens on a TCP port by reading the process tables, and names the
 * application it was started from. holder gathers the inodes of the port's listening sockets, then
 * searches the processes' open descriptors for one of them. For the process found, applicationOf
 * climbs the chain of parents until the name lookup knows an executable. By default that lookup
 * uses a table of desktop entries, built on first use and then kept.
 */
#include "core/platform/ProcPortHolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

std::optional<QString> PortHolder::displayName() const
{
    if (app) {
        // App "Terminal" with process "server" gives "Terminal (server)"; app "Editor" with
        // process "editor" gives just "Editor".
        if (process && process->compare(*app, Qt::CaseInsensitive) != 0)
            return *app + QStringLiteral(" (") + *process + QLatin1Char(')');
        return app;
    }
    return process;
}

namespace proc_port_holders {

// Bounds the climb through parents in applicationOf, which reads a process tree that may change
// meanwhile.
constexpr int ancestorLimit = 12;
constexpr const char *listenState = "0A";

QByteArray readSmall(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

// The inodes of the sockets listening on `port` in one of the kernel's TCP tables.
void listeningInodes(const QString &table, qint64 port, QSet<QByteArray> &out)
{
    const QList<QByteArray> lines = readSmall(table).split('\n');
    // Row 0 holds the column headings. In the others, field 1 is the local address, field 3 the
    // state and field 9 the inode.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != listenState)
            continue;
        const QByteArray &local = fields[1];
        const qsizetype colon = local.lastIndexOf(':');
        bool ok = false;
        // The port is the hex part after the last colon: "0100007F:1F90" is port 8080.
        if (colon < 0 || local.mid(colon + 1).toLongLong(&ok, 16) != port || !ok)
            continue;
        // Inode 0 names no socket that a descriptor could point to.
        if (fields[9] != "0")
            out.insert(fields[9]);
    }
}

// Whether the process has one of the sockets open; false when its files cannot be read.
bool holdsOne(const QString &root, qint32 pid, const QSet<QByteArray> &inodes)
{
    QDir fds(root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/fd"));
    // A link to "socket:[12345]" leads to no real file, and Qt lists such broken links only when
    // System is asked for.
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QString target = QFileInfo(fds.filePath(entry)).symLinkTarget();
        const QString name = target.isEmpty() ? QString() : QFileInfo(target).fileName();
        // "socket:[12345]" (symLinkTarget makes it a path in the folder: only its last part counts).
        if (!name.startsWith(QLatin1String("socket:[")) || !name.endsWith(QLatin1Char(']')))
            continue;
        // "socket:[" is 8 characters and "]" one more: "socket:[12345]" has 14, so 5 are taken
        // from position 8, giving "12345".
        if (inodes.contains(name.mid(8, name.size() - 9).toLatin1()))
            return true;
    }
    return false;
}

// The parent of a process from its stat line; none when it cannot be read.
std::optional<qint32> parentOf(const QString &root, qint32 pid)
{
    const QByteArray stat = readSmall(root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses; the last ")" ends it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // "42 (my (odd) app) S 7 ..." leaves "S 7 ..." here, so the parent, 7, is at index 1.
    const QList<QByteArray> rest = stat.mid(close + 1).simplified().split(' ');
    bool ok = false;
    const qint32 parent = rest.size() >= 2 ? rest[1].toInt(&ok) : 0;
    return ok ? std::optional<qint32>(parent) : std::nullopt;
}

struct DesktopEntry {
    QString name;
    QStringList programs;
};

// Reduces a command line to the bare file name of its program: `/usr/bin/edit %F` gives "edit",
// and `"/opt/my app/run" %U` gives "run". Without a closing quote, everything after the opening
// one is taken.
QString programOf(const QString &line)
{
    QString command = line.trimmed();
    if (command.startsWith(QLatin1Char('"'))) {
        const qsizetype end = command.indexOf(QLatin1Char('"'), 1);
        command = command.mid(1, end > 0 ? end - 1 : -1);
    } else {
        command = command.section(QLatin1Char(' '), 0, 0);
    }
    return QFileInfo(command).fileName();
}

std::optional<DesktopEntry> readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    bool inMain = false;
    bool shown = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as the desktop actions, have Name and Exec lines of their own
            // that must not replace the main ones.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        // Translated names ("Name[de]=") do not match, so the untranslated one is used.
        if (line.startsWith(QLatin1String("Name=")))
            entry.name = line.mid(5);
        else if (line.startsWith(QLatin1String("Exec=")) || line.startsWith(QLatin1String("TryExec=")))
            entry.programs << programOf(line.section(QLatin1Char('='), 1));
        else if (line == QLatin1String("NoDisplay=true") || line == QLatin1String("Hidden=true")
                 || line == QLatin1String("Terminal=true"))
            shown = false;
    }
    // An entry is of use only with both a name to show and a program to find it by.
    if (!shown || entry.name.isEmpty() || entry.programs.isEmpty())
        return std::nullopt;
    return entry;
}

// Program name → application name, from every application entry of the desktop.
const QHash<QString, QString> &desktopPrograms()
{
    // Built once, by whichever thread comes first while others wait; applications installed later
    // are not seen until the next run.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> out;
        const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        for (const QString &folder : folders) {
            QDir dir(folder);
            for (const QString &file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
                const auto entry = readEntry(dir.filePath(file));
                if (!entry)
                    continue;
                // The first entry to claim a program keeps it, so an earlier folder wins over a
                // later one.
                for (const QString &program : entry->programs)
                    if (!program.isEmpty() && !out.contains(program))
                        out.insert(program, entry->name);
            }
        }
        return out;
    }();
    return table;
}

} // namespace proc_port_holders

using namespace proc_port_holders;

ProcPortHolders::ProcPortHolders(QString procRoot, std::function<std::optional<QString>(const QString &)> applicationName)
    : m_root(std::move(procRoot)), m_applicationName(std::move(applicationName))
{
    if (!m_applicationName)
        m_applicationName = desktopApplicationName;
}

std::optional<QString> ProcPortHolders::desktopApplicationName(const QString &executable)
{
    const auto &table = desktopPrograms();
    // The exact name goes first, so a program with an entry of its own is not given that of a
    // shorter name.
    if (const auto found = table.constFind(executable); found != table.constEnd())
        return *found;
    // A program started for an application's window often carries a suffix of its own
    // ("gnome-terminal-server" for "gnome-terminal").
    const qsizetype dash = executable.lastIndexOf(QLatin1Char('-'));
    // Only the last suffix is cut: "a-b-c" is tried as "a-b" but not as "a". A dash at the very
    // start would leave nothing to look up.
    if (dash > 0)
        if (const auto found = table.constFind(executable.left(dash)); found != table.constEnd())
            return *found;
    return std::nullopt;
}

// Reads the kernel's short name for the process, which Linux cuts to 15 characters, so it can
// differ from the executable's file name.
std::optional<QString> ProcPortHolders::processName(qint32 pid) const
{
    const QString name =
        QString::fromUtf8(readSmall(m_root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/comm"))).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> ProcPortHolders::applicationOf(qint32 pid) const
{
    qint32 current = pid;
    for (int level = 0; level < ancestorLimit; ++level) {
        const QString base = m_root + QLatin1Char('/') + QString::number(current);
        // The exe link of another user's process usually cannot be read; the short name then
        // stands in for it.
        QString executable = QFileInfo(QFileInfo(base + QStringLiteral("/exe")).symLinkTarget()).fileName();
        if (executable.isEmpty())
            executable = processName(current).value_or(QString());
        if (!executable.isEmpty())
            if (auto name = m_applicationName(executable))
                return name;
        const auto parent = parentOf(m_root, current);
        // Parent 0 means there is none and 1 is the init process, so the climb ends before either.
        // A process listed as its own parent would repeat the same step.
        if (!parent || *parent < 2 || *parent == current)
            return std::nullopt;
        current = *parent;
    }
    return std::nullopt;
}

std::optional<PortHolder> ProcPortHolders::holder(qint64 port) const
{
    // Both tables are needed: a socket listening on "::" may accept IPv4 connections too, yet is
    // listed only in tcp6.
    QSet<QByteArray> inodes;
    listeningInodes(m_root + QStringLiteral("/net/tcp"), port, inodes);
    listeningInodes(m_root + QStringLiteral("/net/tcp6"), port, inodes);
    if (inodes.isEmpty())
        return std::nullopt;
    QList<qint32> candidates;
    const qint32 self = qint32(getpid());
    // Checked because the root may be a folder other than the real /proc, without an entry for
    // this process.
    if (QFileInfo::exists(m_root + QLatin1Char('/') + QString::number(self)))
        candidates << self;
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        // Entries that are not processes, such as "net", fail the conversion. This process is
        // already in the list and is not added twice.
        const qint32 pid = entry.toInt(&ok);
        if (ok && pid > 0 && pid != self)
            candidates << pid;
    }
    // Several processes can share one listening socket, for instance after a fork; the first one
    // found is reported.
    for (const qint32 pid : candidates)
        if (holdsOne(m_root, pid, inodes))
            return PortHolder{pid, applicationOf(pid), processName(pid)};
    return std::nullopt;
}
