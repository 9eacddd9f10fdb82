/*
 * Lets the user walk a server's folders one listing at a time. Opening, going up and typing a path
 * all end in list(), which runs the lister as a task and takes over its answer when it comes. The
 * lister is passed in; listerFor makes one that runs the shell command over a server's SSH
 * session. A counter ties each answer to its request, so that a late one cannot replace a newer
 * listing. Results reach the outside through the changed, typedChanged and chosen signals.
 */
#include "files/FolderPicker.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/ssh/SshSession.h"
#include "connection/ServerConnection.h"
#include "files/FolderPaths.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>

#include <algorithm>

// Starts no listing: until the first answer the path is just the given start, and the folder list
// is empty.
FolderPicker::FolderPicker(Lister lister, QString title, bool forFiles, QString start, QObject *parent)
    : QObject(parent), m_lister(std::move(lister)), m_title(std::move(title)), m_forFiles(forFiles), m_path(start), m_typed(start)
{}

FolderPicker::Lister FolderPicker::listerFor(ServerConnection &connection)
{
    // Held weakly, as the lister can outlive the connection; link is tested on each call before it
    // is used.
    QPointer<ServerConnection> link(&connection);
    return [link](QString path) -> QCoro::Task<RemoteFolderList> {
        std::shared_ptr<SshSession> ssh = link ? link->ssh() : nullptr;
        if (!ssh || !ssh->isOpen())
            throw CoreError::failed(QObject::tr("Not connected to the server."));
        std::optional<QString> home = link->home();
        if (!home && (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))) {
            // The login's home folder, asked once when the connection has not learnt it.
            const CommandResult result = co_await ssh->run(QStringLiteral("printf '%s' \"$HOME\""));
            const QString answered = QString::fromUtf8(result.stdOut);
            // Anything but an absolute path is ignored. Home then stays unknown, and "~" resolves
            // to "/" below.
            if (result.exitStatus == 0 && answered.startsWith(QLatin1Char('/')))
                home = answered;
        }
        // The lister knows no shown folder, so it resolves against the root: "etc" becomes "/etc"
        // and an empty path "/".
        const QString target = resolveTypedPath(path, QStringLiteral("/"), home);
        const CommandResult result = co_await ssh->run(subfolderListCommand(target));
        co_return readSubfolders(target, result);
    };
}

RemoteFolderList FolderPicker::readSubfolders(const QString &path, const CommandResult &result)
{
    // 2 is the status the listing script gives when it cannot enter the folder; other failures get
    // the general message.
    if (result.exitStatus == 2)
        throw CoreError::failed(QObject::tr("%1 isn't a folder on the server.").arg(path));
    if (result.exitStatus != 0)
        throw CoreError::failed(QObject::tr("Couldn't open %1.").arg(path));
    return RemoteFolderList{path, parseSubfolderList(QString::fromUtf8(result.stdOut))};
}

void FolderPicker::setTyped(const QString &value)
{
    if (m_typed == value)
        return;
    m_typed = value;
    Q_EMIT typedChanged();
}

bool FolderPicker::canGoUp() const
{
    return !m_loading && !m_path.isEmpty() && m_path != QLatin1String("/");
}

QString FolderPicker::parentOf(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes go first, or the cut would return the same folder: "/srv/www/" becomes
    // "/srv/www" and then "/srv". The length check keeps "/" whole.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

QString FolderPicker::childOf(const QString &path, const QString &folder)
{
    return path.endsWith(QLatin1Char('/')) ? path + folder : path + QLatin1Char('/') + folder;
}

void FolderPicker::open(const QString &folder)
{
    // The name must be in the shown list, and that list belongs to m_path only while no other
    // listing is under way.
    if (m_loading || !m_folders.contains(folder))
        return;
    list(childOf(m_path, folder));
}

void FolderPicker::goTyped()
{
    // A path typed without "/" or "~" is under the shown folder.
    const QString typed = m_typed.trimmed();
    // Paths with "~" go to the lister as typed, since it can ask for the home folder; that is why
    // the other branch can pass no home.
    if (typed.startsWith(QLatin1Char('~')) || typed.startsWith(QLatin1Char('/')) || m_path.isEmpty())
        list(typed);
    else
        list(resolveTypedPath(typed, m_path, std::nullopt));
}

void FolderPicker::goUp()
{
    if (canGoUp())
        list(parentOf(m_path));
}

void FolderPicker::choose()
{
    // Sends the current path and not the typed text, so typing that was not submitted has no
    // effect.
    if (canChoose())
        Q_EMIT chosen(m_path);
}

void FolderPicker::list(const QString &path)
{
    // goTyped does not wait for a running listing, so two can overlap. If 4 is still running when
    // 5 starts, the answer to 4 finds m_generation at 5 and is dropped, and m_loading stays true
    // for 5.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_problem.clear();
    Q_EMIT changed();
    QPointer<FolderPicker> self(this);
    // Copied so that the task does not reach into the picker, which may be gone before the answer
    // comes.
    Lister lister = m_lister;
    const QString asked = path.trimmed();
    startTask("folder picker listing", [self, lister, asked, generation](TaskHandle) -> QCoro::Task<void> {
        std::optional<RemoteFolderList> listed;
        QString problem;
        try {
            listed = co_await lister(asked);
        } catch (...) {
            problem = describeConnectionError(std::current_exception());
            qCInfo(lcFiles, "listing a server folder failed: %s", qUtf8Printable(problem));
        }
        // The picker is touched only after this check, because it may have been destroyed during
        // the wait. self has to be tested before m_generation is read.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_loading = false;
        if (listed) {
            self->m_path = listed->path;
            self->m_listed = true;
            self->m_folders = listed->folders;
            // Puts the resolved path into the field: a typed "~" turns into the home folder's full
            // path.
            self->setTyped(listed->path);
        } else {
            // The shown folder stays as it was; the typed path stays for correcting.
            self->m_problem = problem;
        }
        Q_EMIT self->changed();
    });
}
