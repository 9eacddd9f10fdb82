#include "core/ssh/SftpChannel.h"

#include "core/Errors.h"
#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"
#include "core/Log.h"

#include <QCoreApplication>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
using remote_paths::joined;
using remote_paths::lastName;
QString sftpChannelText(const char *text)
{
    return QCoreApplication::translate("FileBrowser", text);
}

// The size of one read request: what every SFTP server answers whole.
constexpr uint32_t readLength = 64 * 1024;
// Reads kept in flight while a download runs.
constexpr size_t readsInFlight = 48;
constexpr size_t writeLength = 64 * 1024;



// The longest name, and path, a server takes, in bytes (Linux and the BSDs alike).
constexpr qsizetype nameLimit = 255;
constexpr qsizetype pathLimit = 4095;

// A name as an error names it: a long one is cut short.
QString quotedName(const QString &name)
{
    const QString shown = remote_names::shown(name);
    return shown.size() > 40 ? shown.left(40) + QStringLiteral("…") : shown;
}

struct AttributesFree {
    void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
using Attributes = std::unique_ptr<std::remove_pointer_t<sftp_attributes>, AttributesFree>;
} // namespace

SftpChannel::~SftpChannel()
{
    release();
}

std::shared_ptr<SftpChannel> SftpChannel::open(SshIo &io)
{
    std::shared_ptr<SftpChannel> channel(new SftpChannel);
    channel->m_session = io.session();
    channel->m_sftp = sftp_new(io.session());
    if (!channel->m_sftp)
        throw CoreError::failed(sftpChannelText("The server's file service (SFTP) couldn't be opened: %1").arg(sshErrorText(io.session())));
    if (sftp_init(channel->m_sftp) != SSH_OK) {
        const QString detail = sshErrorText(io.session());
        channel->release();
        throw CoreError::failed(sftpChannelText("The server's file service (SFTP) couldn't be started: %1").arg(detail));
    }
    return channel;
}

void SftpChannel::release()
{
    if (!m_sftp)
        return;
    for (auto &[handle, file] : m_files)
        if (file.file)
            sftp_close(file.file);
    m_files.clear();
    sftp_free(m_sftp);
    m_sftp = nullptr;
}

sftp_session SftpChannel::sftp() const
{
    if (!m_sftp || m_closing)
        throw CoreError::notConnected();
    return m_sftp;
}

void SftpChannel::fail(const QString &path, bool changing) const
{
    const int code = m_sftp ? sftp_get_error(m_sftp) : SSH_FX_CONNECTION_LOST;
    switch (code) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH: throw CoreError::failed(sftpChannelText("There's nothing at %1 on the server.").arg(path));
    case SSH_FX_PERMISSION_DENIED:
        // Panes and file cards find a refusal to read by this phrase.
        if (changing)
            throw CoreError::failed(sftpChannelText("you don't have permission to change %1").arg(path));
        throw CoreError::failed(sftpChannelText("only an administrator can open %1").arg(path));
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST: throw CoreError::notConnected();
    default: break;
    }
    const QString detail = sshErrorText(m_session);
    qCInfo(lcSsh) << "an SFTP request failed:" << code << detail;
    throw CoreError::failed(detail.isEmpty() ? sftpChannelText("The server's file service failed (error %1).").arg(code) : detail);
}

void SftpChannel::failIfTooLong(const QString &path) const
{
    // Servers answer a name past their limit as a malformed request ("Bad message").
    const int code = m_sftp ? sftp_get_error(m_sftp) : SSH_FX_OK;
    if (code != SSH_FX_BAD_MESSAGE && code != SSH_FX_FAILURE)
        return;
    const QString name = lastName(path);
    const qsizetype length = remote_names::toBytes(name).size();
    if (length > nameLimit)
        throw CoreError::failed(sftpChannelText("“%1” is too long for a name: it has %2 bytes, and the server takes names of up to %3.")
                                    .arg(quotedName(name))
                                    .arg(length)
                                    .arg(nameLimit));
    if (remote_names::toBytes(path).size() > pathLimit)
        throw CoreError::failed(sftpChannelText("The path to “%1” is too long: the server takes paths of up to %2 bytes.")
                                    .arg(quotedName(name))
                                    .arg(pathLimit));
}

void SftpChannel::requireRegularFile(const QString &path)
{
    // Opening a pipe, a socket or a device would hold the server's file service (and so every
    // other request of the session) until something writes to it.
    const QByteArray encoded = remote_names::toBytes(path);
    Attributes a(sftp_stat(sftp(), encoded.constData()));
    if (!a)
        fail(path, false);
    if (a->type != SSH_FILEXFER_TYPE_REGULAR)
        throw CoreError::failed(
            sftpChannelText("“%1” isn't a file that can be read: it is a pipe, a socket, a device or a folder.").arg(quotedName(lastName(path))));
}

sftp_attributes SftpChannel::lstatOrNull(const QString &path)
{
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_attributes attributes = sftp_lstat(sftp(), encoded.constData());
    if (!attributes) {
        const int code = sftp_get_error(m_sftp);
        if (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH)
            return nullptr;
        failIfTooLong(path);
        fail(path, false);
    }
    return attributes;
}

FileEntry SftpChannel::fromAttributes(const QString &folder, sftp_attributes a, bool followLink)
{
    FileEntry entry;
    entry.name = remote_names::fromBytes(a->name);
    entry.path = folder;
    switch (a->type) {
    case SSH_FILEXFER_TYPE_DIRECTORY: entry.kind = FileEntry::Kind::folder; break;
    case SSH_FILEXFER_TYPE_SYMLINK: entry.kind = FileEntry::Kind::link; break;
    case SSH_FILEXFER_TYPE_REGULAR: entry.kind = FileEntry::Kind::file; break;
    default: entry.kind = FileEntry::Kind::other; break;
    }
    entry.isFolder = entry.kind == FileEntry::Kind::folder;
    if (a->flags & SSH_FILEXFER_ATTR_SIZE)
        entry.size = a->size;
    if (a->flags & SSH_FILEXFER_ATTR_ACMODTIME)
        entry.modified = a->mtime;
    if (a->flags & SSH_FILEXFER_ATTR_PERMISSIONS)
        entry.mode = a->permissions & 07777;
    if (a->flags & SSH_FILEXFER_ATTR_UIDGID) {
        entry.uid = a->uid;
        entry.gid = a->gid;
    }
    if (followLink && entry.kind == FileEntry::Kind::link) {
        const QByteArray encoded = remote_names::toBytes(entry.path);
        if (sftp_attributes target = sftp_stat(sftp(), encoded.constData())) {
            entry.isFolder = target->type == SSH_FILEXFER_TYPE_DIRECTORY;
            sftp_attributes_free(target);
        } else {
            // Nothing at the end of it, or a loop (which servers report as nothing there).
            const int code = sftp_get_error(m_sftp);
            entry.isBroken = code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH;
        }
    }
    return entry;
}

QList<FileEntry> SftpChannel::list(const QString &path)
{
    QList<FileEntry> entries;
    list(path, [&entries](QList<FileEntry> batch) { entries.append(std::move(batch)); });
    return entries;
}

void SftpChannel::list(const QString &path, const std::function<void(QList<FileEntry>)> &batch)
{
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_dir dir = sftp_opendir(sftp(), encoded.constData());
    if (!dir)
        fail(path, false);
    std::vector<Attributes> read;
    // Links are followed once a batch is read, between the folder's own reads.
    const auto hand = [&] {
        QList<FileEntry> entries;
        entries.reserve(qsizetype(read.size()));
        for (const Attributes &a : read)
            entries.append(fromAttributes(joined(path, remote_names::fromBytes(a->name)), a.get(), true));
        read.clear();
        batch(std::move(entries));
    };
    while (sftp_attributes a = sftp_readdir(m_sftp, dir)) {
        Attributes owned(a);
        const char *name = a->name;
        if (!name || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        read.push_back(std::move(owned));
        if (read.size() >= size_t(listBatch))
            hand();
    }
    const bool complete = sftp_dir_eof(dir);
    sftp_closedir(dir);
    if (!complete)
        fail(path, false);
    if (!read.empty())
        hand();
}

FileEntry SftpChannel::entry(const QString &path)
{
    Attributes a(lstatOrNull(path));
    if (!a)
        throw CoreError::failed(sftpChannelText("There's nothing at %1 on the server.").arg(path));
    FileEntry entry = fromAttributes(path, a.get(), true);
    entry.name = lastName(path);
    if (entry.kind == FileEntry::Kind::link) {
        const QByteArray encoded = remote_names::toBytes(path);
        if (sftp_attributes target = sftp_stat(sftp(), encoded.constData())) {
            entry.size = target->size;
            sftp_attributes_free(target);
        }
    }
    return entry;
}

bool SftpChannel::exists(const QString &path)
{
    Attributes a(lstatOrNull(path));
    return bool(a);
}

QString SftpChannel::home()
{
    char *resolved = sftp_canonicalize_path(sftp(), ".");
    if (!resolved)
        fail(QStringLiteral("."), false);
    const QString home = remote_names::fromBytes(resolved);
    ssh_string_free_char(resolved);
    return home;
}

void SftpChannel::makeFolder(const QString &path, quint32 mode)
{
    const QByteArray encoded = remote_names::toBytes(path);
    if (sftp_mkdir(sftp(), encoded.constData(), mode) == 0)
        return;
    failIfTooLong(path);
    const int code = sftp_get_error(m_sftp);
    if (code == SSH_FX_FILE_ALREADY_EXISTS || (code == SSH_FX_FAILURE && exists(path)))
        throw CoreError::failed(sftpChannelText("“%1” already exists.").arg(lastName(path)));
    fail(path, true);
}

void SftpChannel::remove(const QString &path)
{
    Attributes a(lstatOrNull(path));
    if (!a)
        throw CoreError::failed(sftpChannelText("There's nothing at %1 on the server.").arg(path));
    const QByteArray encoded = remote_names::toBytes(path);
    if (a->type != SSH_FILEXFER_TYPE_DIRECTORY) {
        if (sftp_unlink(sftp(), encoded.constData()) != 0)
            fail(path, true);
        return;
    }
    const QList<FileEntry> inside = list(path);
    for (const FileEntry &entry : inside)
        remove(entry.path);
    if (sftp_rmdir(sftp(), encoded.constData()) != 0)
        fail(path, true);
}

void SftpChannel::rename(const QString &from, const QString &to)
{
    if (exists(to))
        throw CoreError::failed(sftpChannelText("“%1” already exists.").arg(lastName(to)));
    const QByteArray a = remote_names::toBytes(from);
    const QByteArray b = remote_names::toBytes(to);
    if (sftp_rename(sftp(), a.constData(), b.constData()) != 0) {
        failIfTooLong(to);
        fail(from, true);
    }
}

void SftpChannel::commit(const QString &part, const QString &to, bool replace)
{
    Attributes existing(lstatOrNull(to));
    if (existing && !replace)
        throw CoreError::failed(sftpChannelText("“%1” already exists.").arg(lastName(to)));
    const QByteArray a = remote_names::toBytes(part);
    const QByteArray b = remote_names::toBytes(to);
    if (sftp_rename(sftp(), a.constData(), b.constData()) == 0)
        return;
    failIfTooLong(to);
    // An SFTP rename does not replace: the old file goes first, then the part file takes its name.
    if (!existing || existing->type == SSH_FILEXFER_TYPE_DIRECTORY)
        fail(to, true);
    if (sftp_unlink(m_sftp, b.constData()) != 0 || sftp_rename(m_sftp, a.constData(), b.constData()) != 0)
        fail(to, true);
}

void SftpChannel::probe(const QString &path)
{
    Attributes a(lstatOrNull(path));
    if (!a)
        throw CoreError::failed(sftpChannelText("There's nothing at %1 on the server.").arg(path));
    const QByteArray encoded = remote_names::toBytes(path);
    Attributes target(a->type == SSH_FILEXFER_TYPE_SYMLINK ? sftp_stat(m_sftp, encoded.constData()) : nullptr);
    const bool folder = (target ? target->type : a->type) == SSH_FILEXFER_TYPE_DIRECTORY;
    if (folder) {
        sftp_dir dir = sftp_opendir(m_sftp, encoded.constData());
        if (!dir)
            fail(path, false);
        sftp_closedir(dir);
        return;
    }
    sftp_file file = sftp_open(m_sftp, encoded.constData(), O_RDONLY, 0);
    if (!file)
        fail(path, false);
    sftp_close(file);
}

void SftpChannel::setPermissions(const QString &path, quint32 mode)
{
    const QByteArray encoded = remote_names::toBytes(path);
    if (sftp_chmod(sftp(), encoded.constData(), mode & 07777) != 0)
        fail(path, true);
}

void SftpChannel::setGroup(const QString &path, quint32 gid)
{
    const QByteArray encoded = remote_names::toBytes(path);
    Attributes a(sftp_lstat(sftp(), encoded.constData()));
    if (!a)
        fail(path, true);
    if (sftp_chown(m_sftp, encoded.constData(), a->uid, gid) != 0)
        fail(path, true);
}

SftpChannel::OpenFile &SftpChannel::openFile(int handle)
{
    const auto it = m_files.find(handle);
    if (it == m_files.end() || !m_sftp)
        throw CoreError::notConnected();
    return it->second;
}

int SftpChannel::openRead(const QString &path)
{
    requireRegularFile(path);
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_file file = sftp_open(sftp(), encoded.constData(), O_RDONLY, 0);
    if (!file)
        fail(path, false);
    const int handle = m_nextHandle++;
    m_files[handle] = OpenFile{file, path, 0, false, {}};
    return handle;
}

int SftpChannel::createNew(const QString &path, quint32 mode)
{
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_file file = sftp_open(sftp(), encoded.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (!file) {
        failIfTooLong(path);
        fail(path, true);
    }
    const int handle = m_nextHandle++;
    m_files[handle] = OpenFile{file, path, 0, false, {}};
    return handle;
}

void SftpChannel::drain(OpenFile &file)
{
    // Answers to reads still in flight are taken off the channel, so none waits there unread.
    std::vector<char> buffer(readLength);
    while (!file.inFlight.empty()) {
        const Read read = file.inFlight.front();
        file.inFlight.pop_front();
        if (sftp_async_read(file.file, buffer.data(), read.length, read.id) < 0 && !m_sftp)
            return;
    }
}

void SftpChannel::closeFile(int handle)
{
    const auto it = m_files.find(handle);
    if (it == m_files.end())
        return;
    OpenFile file = std::move(it->second);
    m_files.erase(it);
    if (!m_sftp || !file.file)
        return;
    drain(file);
    if (sftp_close(file.file) != 0)
        fail(file.path, true);
}

bool SftpChannel::readStretch(int handle, qint64 stretch,
                              const std::function<void(quint64, const char *, qsizetype)> &sink)
{
    OpenFile &file = openFile(handle);
    const auto ask = [&](quint64 offset, uint32_t length) {
        if (sftp_seek64(file.file, offset) < 0)
            fail(file.path, false);
        const int id = sftp_async_read_begin(file.file, length);
        if (id < 0)
            fail(file.path, false);
        file.inFlight.push_back(Read{uint32_t(id), offset, length});
    };
    std::vector<char> buffer(readLength);
    qint64 received = 0;
    while (received < stretch) {
        while (!file.eof && file.inFlight.size() < readsInFlight) {
            ask(file.next, readLength);
            file.next += readLength;
        }
        if (file.inFlight.empty())
            return false;
        const Read read = file.inFlight.front();
        file.inFlight.pop_front();
        const int n = sftp_async_read(file.file, buffer.data(), read.length, read.id);
        if (n == 0 || n == SSH_EOF) {
            file.eof = true;
            continue;
        }
        if (n < 0)
            fail(file.path, false);
        sink(read.offset, buffer.data(), n);
        received += n;
        // A short answer before the end: the rest of that stretch is asked for again.
        if (uint32_t(n) < read.length && !file.eof)
            ask(read.offset + quint64(n), read.length - uint32_t(n));
    }
    return !(file.eof && file.inFlight.empty());
}

void SftpChannel::write(int handle, quint64 offset, const char *data, qsizetype size)
{
    OpenFile &file = openFile(handle);
    if (sftp_seek64(file.file, offset) < 0)
        fail(file.path, true);
    qsizetype written = 0;
    while (written < size) {
        const size_t piece = std::min<size_t>(writeLength, size_t(size - written));
        const ssize_t n = sftp_write(file.file, data + written, piece);
        if (n <= 0)
            fail(file.path, true);
        written += n;
    }
}
