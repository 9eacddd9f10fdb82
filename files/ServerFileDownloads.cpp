#include "files/ServerFileDownloads.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/ssh/SshSession.h"
#include "files/Transfer.h"
#include "servers/ConnectionErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

size_t qHash(const ServerFileDownloads::Key &key, size_t seed)
{
    return qHashMulti(seed, key.serverID, key.path);
}

QString downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? folder : resolved;
}

QString fileName(const QString &path)
{
    QString trimmed = path;
    if (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    const QString last = slash < 0 ? trimmed : trimmed.mid(slash + 1);
    return last.isEmpty() ? path : last;
}

namespace {
// A free name in the folder: the name itself, else "name 2.ext", "name 3.ext", ...
std::optional<QString> freeName(const QString &name, const QString &folder)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix);
        const QString full = QDir(folder).filePath(candidate);
        if (!QFileInfo::exists(full))
            return full;
    }
    return std::nullopt;
}
} // namespace

ServerFileDownloads::ServerFileDownloads(ServerFileHost &host, QObject *parent) : QObject(parent), m_host(host) {}

ServerFileDownloads::~ServerFileDownloads() = default;

QString ServerFileDownloads::saveFolder() const
{
    return m_saveFolder.isEmpty() ? downloadsFolder() : m_saveFolder;
}

std::optional<ServerFileDownloads::State> ServerFileDownloads::state(const QUuid &serverID, const QString &path) const
{
    const auto it = m_states.constFind(Key{serverID, path});
    if (it == m_states.cend())
        return std::nullopt;
    return *it;
}

QList<ServerFileDownloads::Key> ServerFileDownloads::offeredKeys(const QString &blockID) const
{
    QList<Key> keys;
    for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it)
        if (it.value() == blockID)
            keys.append(it.key());
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return a.path != b.path ? a.path < b.path : a.serverID.toString() < b.serverID.toString();
    });
    return keys;
}

void ServerFileDownloads::setState(const Key &key, std::optional<State> state)
{
    const auto it = m_states.find(key);
    if (it == m_states.end() && !state)
        return;
    if (it != m_states.end()) {
        if (state && *it == *state)
            return;
        if (it->transfer && (!state || state->transfer != it->transfer))
            it->transfer->deleteLater();
    }
    if (state)
        m_states.insert(key, *state);
    else
        m_states.remove(key);
    Q_EMIT changed();
}

QString ServerFileDownloads::serverName(const QUuid &serverID)
{
    return m_host.serverName(serverID).value_or(tr("the server"));
}

std::optional<QString> ServerFileDownloads::unreachable(const QUuid &serverID)
{
    switch (m_host.reach(serverID)) {
    case ServerFileHost::Reach::connected:
        if (m_host.session(serverID))
            return std::nullopt;
        break;
    case ServerFileHost::Reach::reconnecting:
        return tr("Needs a connection: %1 is reconnecting.").arg(serverName(serverID));
    case ServerFileHost::Reach::offline: break;
    }
    return tr("Needs a connection to %1.").arg(serverName(serverID));
}

QStringList ServerFileDownloads::expanded(const QString &path, const QStringList &alternatives, const QUuid &serverID)
{
    const QStringList paths = alternatives.isEmpty() ? QStringList{path} : alternatives;
    const std::optional<QString> home = m_host.home(serverID);
    QStringList result;
    for (const QString &p : paths) {
        if (home && p == QStringLiteral("~"))
            result.append(*home);
        else if (home && p.startsWith(QStringLiteral("~/")))
            result.append(QDir::cleanPath(*home + QLatin1Char('/') + p.mid(2)));
        else
            result.append(p);
    }
    return result;
}

QCoro::Task<std::optional<ServerFileDownloads::Found>> ServerFileDownloads::find(QStringList paths, QUuid serverID)
{
    const std::shared_ptr<SshSession> session = m_host.session(serverID);
    if (!session)
        throw CoreError::notConnected();
    for (const QString &path : paths) {
        const std::optional<RemoteFileInfo> info = co_await session->fileInfo(path);
        if (info)
            co_return Found{path, info->folder, info->size};
    }
    co_return std::nullopt;
}

QCoro::Task<void> ServerFileDownloads::fetch(QString path, QStringList alternatives, QUuid serverID,
                                             std::optional<QString> blockID, bool openWhenSaved, bool confirmed)
{
    const Key key{serverID, path};
    if (const auto current = state(serverID, path)) {
        if (current->kind == State::Kind::checking)
            co_return;
        if (current->kind == State::Kind::running && current->transfer &&
            current->transfer->state() == Transfer::State::running)
            co_return;
    }
    if (blockID && m_blocks.value(key) != *blockID) {
        m_blocks.insert(key, *blockID);
        Q_EMIT changed();
    }
    if (const auto reason = unreachable(serverID)) {
        setState(key, State::failed(*reason));
        co_return;
    }
    setState(key, State::checking());
    const QPointer<ServerFileDownloads> self(this);
    std::optional<Found> found;
    const QStringList paths = expanded(path, alternatives, serverID);
    try {
        found = co_await find(paths, serverID);
    } catch (...) {
        if (!self)
            co_return;
        setState(key, State::failed(describeConnectionError(std::current_exception(), serverName(serverID))));
        co_return;
    }
    if (!self)
        co_return;
    if (!found) {
        const QString name = serverName(serverID);
        setState(key, State::failed(m_seen.contains(key)
                                        ? tr("That file isn't on %1 any more (%2).").arg(name, path)
                                        : tr("Couldn't find %1 on %2.").arg(path, name)));
        co_return;
    }
    if (found->folder) {
        setState(key, std::nullopt);
        m_host.showFolder(serverID, found->path);
        co_return;
    }
    m_seen.insert(key);
    if (found->size > confirmAbove && !confirmed) {
        setState(key, State::confirming(found->size));
        co_return;
    }
    co_await download(key, found->path, found->size, openWhenSaved);
}

QCoro::Task<void> ServerFileDownloads::download(Key key, QString remote, qint64 size, bool openWhenSaved)
{
    auto *transfer = new Transfer(size, this);
    const QPointer<Transfer> watched(transfer);
    const std::shared_ptr<TransferProgress> progress = transfer->progress();
    setState(key, State::running(transfer));
    const QString folder = saveFolder();
    const QPointer<ServerFileDownloads> self(this);
    const auto fail = [&](const QString &message) {
        if (watched)
            watched->finish(Transfer::State::failed, message);
    };
    if (!QDir().mkpath(folder)) {
        fail(tr("The folder %1 couldn't be made.").arg(folder));
        co_return;
    }
    // Written under a hidden name first: only a complete file ever appears under its own name.
    auto part = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral(".vantle-XXXXXX.part")));
    if (!part->open()) {
        fail(tr("%1 couldn't be written: %2").arg(folder, part->errorString()));
        co_return;
    }
    const std::shared_ptr<SshSession> session = m_host.session(key.serverID);
    if (!session) {
        fail(tr("Needs a connection to %1.").arg(serverName(key.serverID)));
        co_return;
    }
    qint64 offset = 0;
    for (;;) {
        if (progress->isStopped()) {
            if (watched)
                watched->finish(Transfer::State::stopped);
            co_return;
        }
        QByteArray bytes;
        try {
            bytes = co_await session->readFile(remote, offset, chunkBytes);
        } catch (...) {
            if (!self)
                co_return;
            fail(describeConnectionError(std::current_exception(), serverName(key.serverID)));
            co_return;
        }
        if (!self || !watched)
            co_return;
        if (part->write(bytes) != bytes.size()) {
            fail(tr("%1 couldn't be written: %2").arg(folder, part->errorString()));
            co_return;
        }
        offset += bytes.size();
        watched->setDone(offset);
        if (bytes.size() < chunkBytes)
            break;
    }
    watched->finish(Transfer::State::finished);
    // Nothing downloaded keeps an executable bit, whatever the server's file had.
    part->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
    part->close();
    const std::optional<QString> destination =
        m_destination ? m_destination(fileName(remote), folder) : freeName(fileName(remote), folder);
    if (!destination) {
        fail(tr("There is no free name for %1 in %2.").arg(fileName(remote), folder));
        co_return;
    }
    part->setAutoRemove(false);
    if (!QFile::rename(part->fileName(), *destination)) {
        QFile::remove(part->fileName());
        fail(tr("%1 couldn't be saved.").arg(*destination));
        co_return;
    }
    const QUrl url = QUrl::fromLocalFile(*destination);
    setState(key, State::saved(url));
    if (openWhenSaved && m_opener)
        m_opener(key.serverID, key.path, url);
}

QCoro::Task<void> ServerFileDownloads::answer(QUuid serverID, QString path, bool download)
{
    const auto current = state(serverID, path);
    if (!current || current->kind != State::Kind::confirming)
        co_return;
    if (!download) {
        setState(Key{serverID, path}, State::available(current->size));
        co_return;
    }
    co_await fetch(path, {}, serverID, std::nullopt, false, true);
}

QCoro::Task<std::optional<QUrl>> ServerFileDownloads::follow(QString path, QUuid serverID)
{
    const Key key{serverID, path};
    const QPointer<ServerFileDownloads> self(this);
    const auto running = [&] {
        const auto current = state(serverID, path);
        return current && (current->kind == State::Kind::checking ||
                           (current->kind == State::Kind::running && current->transfer &&
                            current->transfer->state() == Transfer::State::running));
    };
    const auto saved = [&]() -> std::optional<QUrl> {
        const auto current = state(serverID, path);
        if (!current || current->kind != State::Kind::saved)
            return std::nullopt;
        if (QFileInfo::exists(current->file.toLocalFile()))
            return current->file;
        // Saved once, but gone since: the file is only on the server again.
        setState(key, State::available(QFileInfo(current->file.toLocalFile()).size()));
        return std::nullopt;
    };
    if (const auto file = saved())
        co_return file;
    if (!running())
        co_await fetch(path, {}, serverID, std::nullopt, false, false);
    while (self && running())
        co_await sleep(250ms);
    if (!self)
        co_return std::nullopt;
    co_return saved();
}

QCoro::Task<std::optional<QString>> ServerFileDownloads::locate(QString path, QStringList alternatives, QUuid serverID)
{
    if (unreachable(serverID))
        co_return std::nullopt;
    std::optional<Found> found;
    try {
        found = co_await find(expanded(path, alternatives, serverID), serverID);
    } catch (const std::exception &error) {
        qCInfo(lcFiles) << "locating a file a reply names failed:" << error.what();
        co_return std::nullopt;
    }
    if (!found || found->folder)
        co_return std::nullopt;
    co_return found->path;
}

QCoro::Task<void> ServerFileDownloads::refresh(QString path, QStringList alternatives, QUuid serverID, QString blockID)
{
    const Key key{serverID, path};
    const auto current = state(serverID, path);
    // A file on its way or saved keeps its state; only an offer is added.
    const bool settled = current && current->kind != State::Kind::available && current->kind != State::Kind::failed;
    // Offers are checked only while the server can be asked: an unreachable server offers nothing
    // rather than a failure for every file its replies name.
    if (!settled && unreachable(serverID))
        co_return;
    if (m_blocks.value(key) != blockID) {
        m_blocks.insert(key, blockID);
        Q_EMIT changed();
    }
    if (settled)
        co_return;
    setState(key, State::checking());
    const QPointer<ServerFileDownloads> self(this);
    std::optional<Found> found;
    try {
        found = co_await find(expanded(path, alternatives, serverID), serverID);
    } catch (...) {
        if (!self)
            co_return;
        setState(key, State::failed(describeConnectionError(std::current_exception(), serverName(serverID))));
        co_return;
    }
    if (!self)
        co_return;
    if (!found || found->folder) {
        // Nothing to offer: a name that is no file on the server gets no card.
        m_blocks.remove(key);
        setState(key, std::nullopt);
        Q_EMIT changed();
        co_return;
    }
    m_seen.insert(key);
    setState(key, State::available(found->size));
}

void ServerFileDownloads::stop(const QUuid &serverID, const QString &path)
{
    const auto current = state(serverID, path);
    if (current && current->transfer)
        current->transfer->progress()->stop();
}

void ServerFileDownloads::forget(const QUuid &serverID, const QString &path)
{
    setState(Key{serverID, path}, std::nullopt);
}

void ServerFileDownloads::markChecking(const QString &path, const QUuid &serverID, const QString &blockID)
{
    const Key key{serverID, path};
    if (m_states.contains(key))
        return;
    m_blocks.insert(key, blockID);
    setState(key, State::checking());
}

void ServerFileDownloads::clearChecking(const QString &path, const QUuid &serverID)
{
    const auto current = state(serverID, path);
    if (current && current->kind == State::Kind::checking)
        setState(Key{serverID, path}, std::nullopt);
}
