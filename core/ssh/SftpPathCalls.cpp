#include "core/ssh/SftpPathCalls.h"

#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"
#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"

#include <fcntl.h>

namespace {
using remote_paths::lastName;

struct PathAttributesFree {
    void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
using PathAttributes = std::unique_ptr<std::remove_pointer_t<sftp_attributes>, PathAttributesFree>;
} // namespace

sftp_attributes SftpPathCalls::lstatOrNull(const QString &path)
{
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_attributes attributes = sftp_lstat(m_channel.sftp(), encoded.constData());
    if (!attributes) {
        const int code = sftp_get_error(m_channel.sftpNow());
        if (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH)
            return nullptr;
        m_channel.failIfTooLong(path);
        m_channel.fail(path, false);
    }
    return attributes;
}

FileEntry SftpPathCalls::fromAttributes(const QString &folder, sftp_attributes a, bool followLink)
{
    FileEntry entry;
    entry.name = remote_names::fromBytes(a->name);
    entry.path = folder;
    switch (a->type) {
    case SSH_FILEXFER_TYPE_DIRECTORY:
        entry.kind = FileEntry::Kind::folder;
        break;
    case SSH_FILEXFER_TYPE_SYMLINK:
        entry.kind = FileEntry::Kind::link;
        break;
    case SSH_FILEXFER_TYPE_REGULAR:
        entry.kind = FileEntry::Kind::file;
        break;
    default:
        entry.kind = FileEntry::Kind::other;
        break;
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
        if (sftp_attributes target = sftp_stat(m_channel.sftp(), encoded.constData())) {
            entry.isFolder = target->type == SSH_FILEXFER_TYPE_DIRECTORY;
            sftp_attributes_free(target);
        } else {
            // Nothing at the end of it, or a loop (which servers report as nothing there).
            const int code = sftp_get_error(m_channel.sftpNow());
            entry.isBroken = code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH;
        }
    }
    return entry;
}

std::optional<FileEntry> SftpPathCalls::find(const QString &path)
{
    PathAttributes a(lstatOrNull(path));
    if (!a)
        return std::nullopt;
    FileEntry entry = fromAttributes(path, a.get(), false);
    entry.name = lastName(path);
    return entry;
}

FileEntry SftpPathCalls::entry(const QString &path)
{
    PathAttributes a(lstatOrNull(path));
    if (!a)
        throw CoreError::failed(sftp_answers::text("There's nothing at %1 on the server.").arg(path));
    FileEntry entry = fromAttributes(path, a.get(), true);
    entry.name = lastName(path);
    if (entry.kind == FileEntry::Kind::link) {
        const QByteArray encoded = remote_names::toBytes(path);
        // What a copy of it gets is what it leads to: its size and its mode, never the link's own 0777.
        if (sftp_attributes target = sftp_stat(m_channel.sftp(), encoded.constData())) {
            entry.size = target->size;
            if (target->flags & SSH_FILEXFER_ATTR_PERMISSIONS)
                entry.mode = target->permissions & 07777;
            sftp_attributes_free(target);
        }
    }
    return entry;
}

bool SftpPathCalls::exists(const QString &path)
{
    PathAttributes a(lstatOrNull(path));
    return bool(a);
}

QString SftpPathCalls::home()
{
    char *resolved = sftp_canonicalize_path(m_channel.sftp(), ".");
    if (!resolved)
        m_channel.fail(QStringLiteral("."), false);
    const QString home = remote_names::fromBytes(resolved);
    ssh_string_free_char(resolved);
    return home;
}

void SftpPathCalls::makeFolder(const QString &path, quint32 mode)
{
    const QByteArray encoded = remote_names::toBytes(path);
    if (sftp_mkdir(m_channel.sftp(), encoded.constData(), mode) == 0)
        return;
    m_channel.failIfTooLong(path);
    const int code = sftp_get_error(m_channel.sftpNow());
    if (code == SSH_FX_FILE_ALREADY_EXISTS || (code == SSH_FX_FAILURE && exists(path)))
        throw CoreError::failed(sftp_answers::text("“%1” already exists.").arg(lastName(path)));
    m_channel.fail(path, true);
}

void SftpPathCalls::rename(const QString &from, const QString &to)
{
    if (exists(to))
        throw CoreError::failed(sftp_answers::text("“%1” already exists.").arg(lastName(to)));
    const QByteArray a = remote_names::toBytes(from);
    const QByteArray b = remote_names::toBytes(to);
    if (sftp_rename(m_channel.sftp(), a.constData(), b.constData()) != 0) {
        m_channel.failIfTooLong(to);
        m_channel.fail(from, true);
    }
}

void SftpPathCalls::commit(const QString &part, const QString &to, bool replace)
{
    PathAttributes existing(lstatOrNull(to));
    if (existing && !replace)
        throw CoreError::failed(sftp_answers::text("“%1” already exists.").arg(lastName(to)));
    const QByteArray a = remote_names::toBytes(part);
    const QByteArray b = remote_names::toBytes(to);
    if (sftp_rename(m_channel.sftp(), a.constData(), b.constData()) == 0)
        return;
    m_channel.failIfTooLong(to);
    // An SFTP rename does not replace: the old file goes first, then the part file takes its name.
    if (!existing || existing->type == SSH_FILEXFER_TYPE_DIRECTORY)
        m_channel.fail(to, true);
    if (sftp_unlink(m_channel.sftpNow(), b.constData()) != 0
        || sftp_rename(m_channel.sftpNow(), a.constData(), b.constData()) != 0)
        m_channel.fail(to, true);
}

void SftpPathCalls::probe(const QString &path)
{
    PathAttributes a(lstatOrNull(path));
    if (!a)
        throw CoreError::failed(sftp_answers::text("There's nothing at %1 on the server.").arg(path));
    const QByteArray encoded = remote_names::toBytes(path);
    PathAttributes target(a->type == SSH_FILEXFER_TYPE_SYMLINK ? sftp_stat(m_channel.sftpNow(), encoded.constData()) : nullptr);
    const bool folder = (target ? target->type : a->type) == SSH_FILEXFER_TYPE_DIRECTORY;
    if (folder) {
        sftp_dir dir = sftp_opendir(m_channel.sftpNow(), encoded.constData());
        if (!dir)
            m_channel.fail(path, false);
        sftp_closedir(dir);
        return;
    }
    sftp_file file = sftp_open(m_channel.sftpNow(), encoded.constData(), O_RDONLY, 0);
    if (!file)
        m_channel.fail(path, false);
    sftp_close(file);
}

void SftpPathCalls::setPermissions(const QString &path, quint32 mode)
{
    const QByteArray encoded = remote_names::toBytes(path);
    if (sftp_chmod(m_channel.sftp(), encoded.constData(), mode & 07777) != 0)
        m_channel.fail(path, true);
}

void SftpPathCalls::setGroup(const QString &path, quint32 gid)
{
    const QByteArray encoded = remote_names::toBytes(path);
    PathAttributes a(sftp_lstat(m_channel.sftp(), encoded.constData()));
    if (!a)
        m_channel.fail(path, true);
    if (sftp_chown(m_channel.sftpNow(), encoded.constData(), a->uid, gid) != 0)
        m_channel.fail(path, true);
}
