/*
 * Tracks the server files that replies name, from the offer through the check and the copy to the
 * saved file. State is kept per server and path, and setState() announces its changes, so views
 * can follow changed(). download() looks the path up, may stop to ask about a large file, and
 * hands the copy to startDownload(), whose completion comes back through finish(). A path as named
 * and the path found can differ, so states may move from one key to the other. After a wait the
 * coroutines check a QPointer before touching members, since the object may be gone.
 */
#include "files/ServerFileDownloads.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/SafeFileName.h"
#include "core/TaskHandle.h"
#include "files/FileItem.h"
#include "files/FileOperations.h"
#include "files/LocalFolders.h"
#include "files/TransferQueue.h"
#include "servers/ConnectionErrors.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

size_t qHash(const ServerFileDownloads::Key &key, size_t seed)
{
    return qHashMulti(seed, key.serverID, key.path);
}

QString downloadDestination(const QString &folder, const QString &name, const std::function<bool(const QString &)> &taken)
{
    // exists() follows links and is false for a dangling one, so links are tested separately;
    // otherwise such a name would count as free.
    const auto free = [&](const QString &path) {
        return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && !(taken && taken(path));
    };
    const QString safe = safeFileName(name);
    const QString first = joinedPath(folder, safe);
    if (free(first))
        return first;
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    // A leading or a trailing dot doesn't begin an extension. For the safe names "a.tar.gz" and
    // ".env" the first alternatives are "a.tar (1).gz" and ".env (1)".
    const bool hasExtension = dot > 0 && dot < safe.size() - 1;
    const QString base = hasExtension ? safe.left(dot) : safe;
    const QString extension = hasExtension ? safe.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = joinedPath(folder, QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
        if (free(candidate))
            return candidate;
    }
}

// Takes the execute bits off a regular file, and with them the set-id and sticky bits: 0755
// becomes 0644. lstat() looks at the path itself, so a symbolic link is left alone, as is a path
// that can't be read.
void markAsDownloaded(const QUrl &file)
{
    const QByteArray path = file.toLocalFile().toLocal8Bit();
    struct stat s;
    if (::lstat(path.constData(), &s) == 0 && S_ISREG(s.st_mode))
        ::chmod(path.constData(), s.st_mode & 0666);
}

ServerFileDownloads::ServerFileDownloads(ServerFileHost &host, QObject *parent)
    : QObject(parent), saveFolder([] { return defaultSaveFolder(); }), m_host(host)
{}

ServerFileDownloads::~ServerFileDownloads() = default;

std::optional<ServerFileDownloads::State> ServerFileDownloads::state(const QUuid &serverID, const QString &path) const
{
    const auto it = m_states.constFind(Key{serverID, path});
    if (it == m_states.cend())
        return std::nullopt;
    return *it;
}

QList<ServerFileDownloads::Key> ServerFileDownloads::offer(const QString &blockID) const
{
    QList<Key> keys;
    // A block entry outlives its state, as forget() shows, so paths without a state are left out
    // here.
    for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it)
        if (it.value() == blockID && m_states.contains(it.key()))
            keys.append(it.key());
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.path < b.path; });
    return keys;
}

// An empty state removes the entry. Setting what is already there emits nothing, which spares
// listeners needless updates.
void ServerFileDownloads::setState(const Key &key, std::optional<State> state)
{
    const auto it = m_states.find(key);
    if (it == m_states.end() && !state)
        return;
    if (it != m_states.end() && state && *it == *state)
        return;
    if (state)
        m_states.insert(key, *state);
    else
        m_states.remove(key);
    Q_EMIT changed();
}

void ServerFileDownloads::setBlock(const Key &key, const std::optional<QString> &blockID)
{
    // Calls without a block, such as those from confirm() and follow(), leave the file with the
    // block it was offered under.
    if (!blockID || m_blocks.value(key) == *blockID)
        return;
    m_blocks.insert(key, *blockID);
    Q_EMIT changed();
}

QString ServerFileDownloads::serverName(const QUuid &serverID)
{
    return m_host.serverName(serverID).value_or(tr("the server"));
}

bool ServerFileDownloads::is(const Key &key, State::Kind kind) const
{
    const auto it = m_states.constFind(key);
    return it != m_states.cend() && it->kind == kind;
}

// A check counts as busy too, so that a second request for the same path doesn't start a second
// lookup.
bool ServerFileDownloads::busy(const Key &key) const
{
    const auto it = m_states.constFind(key);
    return it != m_states.cend() && (it->runningTransfer() || it->kind == State::Kind::checking);
}

bool ServerFileDownloads::usable(const QUuid &serverID)
{
    return m_host.reach(serverID) == ServerFileHost::Reach::connected;
}

namespace {
// The candidates, or the path alone.
QStringList tried(const QString &path, const QStringList &candidates)
{
    if (!candidates.isEmpty())
        return candidates;
    QStringList only;
    only.append(path);
    return only;
}
} // namespace

QCoro::Task<std::optional<FoundServerFile>> ServerFileDownloads::find(QStringList paths, QUuid serverID)
{
    const std::shared_ptr<ServerFileAccess> access = co_await m_host.serverFiles(serverID);
    co_return co_await findFirstExisting(std::move(paths), access);
}

// Returns once the copy has been started, not when it is done; settled() is there to wait for the
// end. Failures of the lookup become a failed state rather than an exception.
QCoro::Task<void> ServerFileDownloads::download(QString path, QStringList candidates, QUuid serverID,
                                                std::optional<QString> blockID, bool openWhenSaved, bool confirmed)
{
    const Key key{serverID, path};
    if (busy(key))
        co_return;
    const QString name = serverName(serverID);
    if (!usable(serverID)) {
        // The block is set before the state, so a listener that calls offer() on the change
        // already finds the failure under its block.
        setBlock(key, blockID);
        setState(key,
                 State::failed(m_host.reach(serverID) == ServerFileHost::Reach::reconnecting
                                   ? tr("Needs a connection: %1 is reconnecting.").arg(name)
                                   : tr("Needs a connection to %1.").arg(name)));
        co_return;
    }
    setBlock(key, blockID);
    setState(key, State::checking());
    const QPointer<ServerFileDownloads> self(this);
    std::optional<FoundServerFile> found;
    try {
        found = co_await find(tried(path, candidates), serverID);
    } catch (...) {
        if (self)
            setState(key, State::failed(describeConnectionError(std::current_exception(), name)));
        co_return;
    }
    if (!self)
        co_return;
    if (!found) {
        // A file found earlier is reported as gone, one not seen before as not found.
        setState(key,
                 State::failed(m_seen.contains(key) ? tr("That file isn't on %1 any more (%2).").arg(name, path)
                                                    : tr("Couldn't find %1 on %2.").arg(path, name)));
        co_return;
    }
    const Key at{serverID, found->path};
    // The check is over, so its mark must go before busy(at) below: when the path found is the
    // path asked for, that test would otherwise take this very check for another download. A
    // failed state on the asked path is cleared as well when the file turned up elsewhere, as
    // "~/a.txt" does at "/home/u/a.txt".
    if (is(key, State::Kind::checking) || (!(at == key) && is(key, State::Kind::failed)))
        setState(key, std::nullopt);
    setBlock(at, blockID);
    // Another spelling of the path may already be fetching this file.
    if (busy(at))
        co_return;
    if (found->folder) {
        // A folder is shown instead of copied, and it keeps no state.
        setState(at, std::nullopt);
        m_host.showFolder(serverID, found->path);
        co_return;
    }
    m_seen.insert(at);
    // A size equal to the limit goes through without a question. confirm() comes back with
    // confirmed set, so the question isn't asked twice.
    if (qint64(found->size) > confirmAbove && !confirmed) {
        setState(at, State::confirming(qint64(found->size)));
        co_return;
    }
    const std::optional<QString> folder = saveFolder ? saveFolder() : std::nullopt;
    if (!folder) {
        // With nowhere to save, an offered file goes back to its offer and any other loses its
        // state.
        setState(at, m_offered.contains(at) ? std::optional<State>(State::available(qint64(found->size))) : std::nullopt);
        co_return;
    }
    startDownload(at, downloadDestination(*folder, fileName(found->path)), openWhenSaved);
}

void ServerFileDownloads::startDownload(const Key &at, const QString &destination, bool openWhenSaved)
{
    const QString title = fileName(destination) + QStringLiteral(" → ")
        + describeLocation(FileLocation::thisDevice(), parentFolder(destination), nullptr);
    auto *transfer = new Transfer(title, false);
    m_host.transfers().insert(transfer);
    TransferJob job;
    job.from = FileLocation::server(at.serverID);
    job.fromPath = at.path;
    job.to = FileLocation::thisDevice();
    job.toPath = destination;
    job.transfer = transfer;
    job.queue = &m_host.transfers();
    const QUrl url = QUrl::fromLocalFile(destination);
    const QPointer<ServerFileDownloads> self(this);
    // The job may outlive this object, so its callback checks the pointer first.
    job.onDone = [self, at, url, openWhenSaved] {
        if (self)
            self->finish(at, url, openWhenSaved);
    };
    // Set before the task starts: a copy that ended at once would otherwise have its saved state
    // overwritten by running.
    setState(at, State::running(transfer));
    ServerFileHost *host = &m_host;
    startTask("reply file download", [host, self, job](TaskHandle) -> QCoro::Task<void> {
        // The host is reached through a plain pointer, so it is used only after this object is
        // found to be still there.
        if (!self)
            co_return;
        auto copying = host->copy(job);
        co_await std::move(copying);
    });
}

void ServerFileDownloads::finish(const Key &key, const QUrl &file, bool open)
{
    setState(key, State::saved(file));
    // Done before the opener runs, so the file is opened without its execute bits.
    markAsDownloaded(file);
    if (open && opener)
        opener(key.serverID, key.path, file);
}

QCoro::Task<void> ServerFileDownloads::confirm(QUuid serverID, QString path, bool yes)
{
    const Key key{serverID, path};
    if (yes) {
        // The file is looked up afresh, so one removed while the question stood is reported as
        // missing.
        co_await download(path, {}, serverID, std::nullopt, false, true);
        co_return;
    }
    // Declining a file that had been offered brings the offer back with its size; one asked for
    // directly has no offer to return to.
    const auto current = state(serverID, path);
    if (current && current->kind == State::Kind::confirming && m_offered.contains(key))
        setState(key, State::available(current->size));
    else
        setState(key, std::nullopt);
}

QCoro::Task<std::optional<QUrl>> ServerFileDownloads::follow(QString path, QUuid serverID)
{
    const auto current = state(serverID, path);
    // A saved file that has since been deleted or moved on this computer doesn't count, and is
    // downloaded again.
    if (current && current->kind == State::Kind::saved && QFileInfo::exists(current->file.toLocalFile()))
        co_return current->file;
    const QPointer<ServerFileDownloads> self(this);
    // A copy already on its way is joined instead of started twice.
    if (!busy(Key{serverID, path})) {
        auto downloading = download(path, {}, serverID, std::nullopt, false, false);
        co_await std::move(downloading);
    }
    if (!self)
        co_return std::nullopt;
    auto waiting = settled(serverID, path);
    co_return co_await std::move(waiting);
}

QCoro::Task<std::optional<QUrl>> ServerFileDownloads::settled(QUuid serverID, QString path)
{
    const QPointer<ServerFileDownloads> self(this);
    const Key key{serverID, path};
    while (self && m_states.value(key).runningTransfer() && m_states.contains(key))
        co_await sleep(seconds(followPoll));
    // The copy has finished and its completion is on its way.
    for (int i = 0; i < 100 && self; ++i) {
        // Looked up anew in each round, as the states can change during the sleep. Only a running
        // state whose transfer already reads finished is worth waiting for: finish() has yet to
        // set saved. A stopped or failed copy leaves the loop at once, and 100 rounds bound the
        // wait.
        const auto it = m_states.constFind(key);
        if (it == m_states.cend() || it->kind != State::Kind::running || !it->transfer
            || it->transfer->state() != Transfer::State::finished)
            break;
        co_await sleep(seconds(savePoll));
    }
    if (!self)
        co_return std::nullopt;
    const auto done = state(serverID, path);
    if (done && done->kind == State::Kind::saved && QFileInfo::exists(done->file.toLocalFile()))
        co_return done->file;
    co_return std::nullopt;
}

// Answers without touching any state, so nothing changes on screen. A folder, a missing file and a
// failed search all give an empty result.
QCoro::Task<std::optional<QString>> ServerFileDownloads::locate(QString path, QStringList candidates, QUuid serverID)
{
    if (!usable(serverID))
        co_return std::nullopt;
    std::optional<FoundServerFile> found;
    try {
        found = co_await find(tried(path, candidates), serverID);
    } catch (const std::exception &error) {
        qCInfo(lcFiles) << "locating a file a reply names failed:" << error.what();
        co_return std::nullopt;
    }
    if (!found || found->folder)
        co_return std::nullopt;
    co_return found->path;
}

QCoro::Task<void> ServerFileDownloads::refresh(QString path, QStringList candidates, QUuid serverID, QString blockID)
{
    const Key key{serverID, path};
    // A file already offered, on its way or saved keeps its state; only the new offer is added.
    if (const auto current = state(serverID, path); current && current->kind != State::Kind::failed) {
        setBlock(key, blockID);
        co_return;
    }
    // m_offered also marks paths already looked for, so one that wasn't found isn't asked about
    // again.
    if (m_offered.contains(key) || !usable(serverID))
        co_return;
    // Marked before the wait, so that a second call for the path during the lookup returns at
    // once. A search that fails with an error takes the mark off again and can be repeated; one
    // that finds nothing leaves it.
    m_offered.insert(key);
    const QPointer<ServerFileDownloads> self(this);
    std::optional<FoundServerFile> found;
    try {
        found = co_await find(tried(path, candidates), serverID);
    } catch (const std::exception &error) {
        qCInfo(lcFiles) << "the quiet check of a file a reply names failed:" << error.what();
        if (self)
            m_offered.remove(key);
        co_return;
    }
    if (!self || !found || found->folder)
        co_return;
    const Key at{serverID, found->path};
    // The file is there now, so an old failure under its path no longer holds. Any other state,
    // such as a running copy, takes precedence over the new offer.
    if (is(at, State::Kind::failed))
        setState(at, std::nullopt);
    if (state(serverID, found->path))
        co_return;
    // Marks the path found as well as the one named, since download() and confirm() look under it
    // when they put the offer back.
    m_offered.insert(at);
    m_seen.insert(at);
    setBlock(at, blockID);
    setState(at, State::available(qint64(found->size)));
}

// Only asks the transfer to stop; the state isn't changed here.
void ServerFileDownloads::stop(const QUuid &serverID, const QString &path)
{
    const auto current = state(serverID, path);
    if (current && current->transfer)
        current->transfer->stop();
}

// The marks in m_offered and m_seen stay, so refresh() doesn't bring a forgotten offer back by
// itself.
void ServerFileDownloads::forget(const QUuid &serverID, const QString &path)
{
    setState(Key{serverID, path}, std::nullopt);
}

// Leaves an existing state alone. While the mark stands, download() for this path returns at once
// as busy, so endChecking() has to come first.
void ServerFileDownloads::beginChecking(const QUuid &serverID, const QString &path, const QString &blockID)
{
    const Key key{serverID, path};
    if (m_states.contains(key))
        return;
    setBlock(key, blockID);
    setState(key, State::checking());
}

void ServerFileDownloads::endChecking(const QUuid &serverID, const QString &path)
{
    const auto current = state(serverID, path);
    // A state that has moved on since beginChecking() is kept.
    if (current && current->kind == State::Kind::checking)
        setState(Key{serverID, path}, std::nullopt);
}
