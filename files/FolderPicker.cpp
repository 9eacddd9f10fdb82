#include "files/FolderPicker.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/ssh/RemoteScripts.h"
#include "core/ssh/SshSession.h"
#include "daemon/ServerConnection.h"
#include "servers/ConnectionErrors.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>

FolderPicker::FolderPicker(Lister lister, QString title, bool forFiles, QString start, QObject *parent)
    : QObject(parent), m_lister(std::move(lister)), m_title(std::move(title)), m_forFiles(forFiles), m_path(start), m_typed(start)
{
}

FolderPicker::Lister FolderPicker::listerFor(ServerConnection &connection)
{
    QPointer<ServerConnection> link(&connection);
    return [link](QString path) -> QCoro::Task<RemoteFolderList> {
        std::shared_ptr<SshSession> ssh = link ? link->ssh() : nullptr;
        if (!ssh || !ssh->isOpen())
            throw CoreError::failed(QObject::tr("Not connected to the server."));
        const QString command = listCommand(path);
        const CommandResult result = co_await ssh->run(command);
        co_return readListing(path, result);
    };
}

QString FolderPicker::listCommand(const QString &path)
{
    const QString asked = path.trimmed();
    QString target;
    if (asked.isEmpty() || asked == QLatin1String("~"))
        target = QStringLiteral("\"$HOME\"");
    else if (asked.startsWith(QLatin1String("~/")))
        target = QStringLiteral("\"$HOME\"/") + QString::fromUtf8(remote::shellQuote(asked.mid(2)));
    else
        target = QString::fromUtf8(remote::shellQuote(asked));
    return QStringLiteral("d=%1; [ -d \"$d\" ] || exit 3; cd -- \"$d\" 2>/dev/null || exit 4; pwd; "
                          "for f in * .*; do [ -d \"$f\" ] && printf '%s\\0' \"$f\"; done; exit 0")
        .arg(target);
}

RemoteFolderList FolderPicker::readListing(const QString &path, const CommandResult &result)
{
    if (result.exitStatus == 3)
        throw CoreError::failed(QObject::tr("There is no folder %1 on the server.").arg(path));
    if (result.exitStatus == 4)
        throw CoreError::failed(QObject::tr("You may not open the folder %1.").arg(path));
    const qsizetype lineEnd = result.stdOut.indexOf('\n');
    if (result.exitStatus != 0 || lineEnd <= 0) {
        const QString detail = QString::fromUtf8(result.stdErr).trimmed();
        throw CoreError::failed(detail.isEmpty() ? QObject::tr("The folder %1 couldn't be read.").arg(path)
                                                 : QObject::tr("The folder %1 couldn't be read: %2").arg(path, detail));
    }
    RemoteFolderList listed;
    listed.path = QString::fromUtf8(result.stdOut.left(lineEnd));
    for (const QByteArray &raw : result.stdOut.mid(lineEnd + 1).split('\0')) {
        const QString name = QString::fromUtf8(raw);
        if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !listed.folders.contains(name))
            listed.folders.append(name);
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(listed.folders.begin(), listed.folders.end(), collator);
    return listed;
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
    if (m_loading || !m_folders.contains(folder))
        return;
    list(childOf(m_path, folder));
}

void FolderPicker::goUp()
{
    if (canGoUp())
        list(parentOf(m_path));
}

void FolderPicker::choose()
{
    if (canChoose())
        Q_EMIT chosen(m_path);
}

void FolderPicker::list(const QString &path)
{
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_problem.clear();
    Q_EMIT changed();
    QPointer<FolderPicker> self(this);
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
        if (!self || self->m_generation != generation)
            co_return;
        self->m_loading = false;
        if (listed) {
            self->m_path = listed->path;
            self->m_listed = true;
            self->m_folders = listed->folders;
            self->setTyped(listed->path);
        } else {
            // The shown folder stays as it was; the typed path stays for correcting.
            self->m_problem = problem;
        }
        Q_EMIT self->changed();
    });
}
