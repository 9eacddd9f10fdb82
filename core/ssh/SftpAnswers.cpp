/*
 * Turns paths into request payloads, and a server's answers into errors people can read or into
 * file entries. The error functions build on each other: `readError` falls back on `answerError`,
 * which like `writeError` and `folderError` ends in `errorFor`, while `tooLong` is tried first
 * where a request would have made something. Errors are returned, not thrown, so the caller
 * decides when to throw. Nothing here keeps state or touches the channel.
 */
#include "core/ssh/SftpAnswers.h"

#include "core/Log.h"
#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"

#include <QCoreApplication>

#include <libssh/sftp.h>

#include <sys/stat.h>

namespace sftp_answers {
namespace {
// The longest name, and path, a server takes, in bytes (Linux and the BSDs alike).
constexpr qsizetype nameLimit = 255;
constexpr qsizetype pathLimit = 4095;
} // namespace

QString text(const char *source)
{
    return QCoreApplication::translate("FileBrowser", source);
}

// Cuts by UTF-16 units: a name of 41 becomes its first 40 and an ellipsis, one of 40 stays whole.
QString quotedName(const QString &name)
{
    const QString shown = remote_names::shown(name);
    return shown.size() > 40 ? shown.left(40) + QStringLiteral("…") : shown;
}

QByteArray pathPayload(const QString &path)
{
    QByteArray out;
    SftpBatch::appendString(out, remote_names::toBytes(path));
    return out;
}

QByteArray handlePayload(const QByteArray &handle)
{
    QByteArray out;
    SftpBatch::appendString(out, handle);
    return out;
}

// An answer that isn't a status, or whose code can't be read, counts as not ok.
bool isOk(const SftpBatch::Answer &answer)
{
    const std::optional<SftpBatch::Status> status = SftpBatch::status(answer);
    return status && status->code == SftpBatch::okStatus;
}

// Compares the type bits alone: 040755 masks to 040000, a folder. Without permissions the type is
// unknown and the answer is false.
bool isFolderMode(const std::optional<quint32> &permissions)
{
    return permissions && (*permissions & S_IFMT) == S_IFDIR;
}

CoreError unreadableReply()
{
    return CoreError::failed(text("The server's file service sent a reply that couldn't be read."));
}

// `changing` alters only the text for a refused permission. Lost connections become
// `notConnected`, so callers see one error for them whichever request noticed.
CoreError errorFor(int code, const QString &detail, const QString &path, bool changing)
{
    switch (code) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH:
        return CoreError::failed(text("There's nothing at %1 on the server.").arg(path));
    case SSH_FX_PERMISSION_DENIED:
        // Panes and file cards find a refusal to read by this phrase.
        if (changing)
            return CoreError::failed(text("you don't have permission to change %1").arg(path));
        return CoreError::failed(text("only an administrator can open %1").arg(path));
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST:
        return CoreError::notConnected();
    default:
        break;
    }
    // Other codes go to the log too, since the person sees either the server's words or the bare
    // number, not both.
    qCInfo(lcSsh) << "an SFTP request failed:" << code << detail;
    return CoreError::failed(detail.isEmpty() ? text("The server's file service failed (error %1).").arg(code) : detail);
}

// Empty when the code or the lengths don't point to this cause, so the caller goes on to its
// general error.
std::optional<CoreError> tooLong(int code, const QString &path)
{
    // Servers answer a name past their limit as a malformed request ("Bad message").
    if (code != SSH_FX_BAD_MESSAGE && code != SSH_FX_FAILURE)
        return std::nullopt;
    const QString name = remote_paths::lastName(path);
    // The limit is in bytes, so a name with fewer than 255 characters can still be over it once
    // encoded.
    const qsizetype length = remote_names::toBytes(name).size();
    if (length > nameLimit)
        return CoreError::failed(text("“%1” is too long for a name: it has %2 bytes, and the server takes names of up to %3.")
                                     .arg(quotedName(name))
                                     .arg(length)
                                     .arg(nameLimit));
    // Reached only when the last name fits: the path as a whole can be too long though its last
    // part is short.
    if (remote_names::toBytes(path).size() > pathLimit)
        return CoreError::failed(
            text("The path to “%1” is too long: the server takes paths of up to %2 bytes.").arg(quotedName(name)).arg(pathLimit));
    return std::nullopt;
}

// Passes `changing` as false, so a refused permission reads as a file that can't be opened.
CoreError answerError(const SftpBatch::Answer &answer, const QString &path)
{
    const std::optional<SftpBatch::Status> status = SftpBatch::status(answer);
    return status ? errorFor(int(status->code), status->message, path, false) : unreadableReply();
}

CoreError readError(const SftpBatch::Answer &answer, const QString &path)
{
    // A bare failure says nothing of which file: the text names it.
    const std::optional<SftpBatch::Status> status = SftpBatch::status(answer);
    // Both arguments go into one `arg` call, so a path that itself contains "%2" isn't taken for a
    // place to fill.
    if (status && status->code == SSH_FX_FAILURE)
        return CoreError::failed(
            text("The server couldn't read %1 (%2).")
                .arg(path, status->message.isEmpty() ? text("error %1").arg(status->code) : status->message));
    return answerError(answer, path);
}

CoreError writeError(const SftpBatch::Answer &answer, const QString &path)
{
    const std::optional<SftpBatch::Status> status = SftpBatch::status(answer);
    if (!status)
        return unreadableReply();
    // Comes before the plain failure below, because a server may report an overlong name with that
    // same code.
    if (std::optional<CoreError> error = tooLong(int(status->code), path))
        return *error;
    if (status->code == SSH_FX_FAILURE)
        return CoreError::failed(
            text("The server couldn't write %1 (%2): no more of it was sent.")
                .arg(path, status->message.isEmpty() ? text("error %1").arg(status->code) : status->message));
    return errorFor(int(status->code), status->message, path, true);
}

// `taken` is the caller's finding that something already has the name; it wins over whatever the
// server answered.
CoreError folderError(const SftpBatch::Answer &refusal, bool taken, const QString &path)
{
    const std::optional<SftpBatch::Status> status = SftpBatch::status(refusal);
    // An unreadable refusal counts as a plain failure, so the length check still runs; with no
    // message, `errorFor` then reports error 4.
    const int code = status ? int(status->code) : SSH_FX_FAILURE;
    if (taken)
        return CoreError::failed(text("“%1” already exists.").arg(remote_paths::lastName(path)));
    if (std::optional<CoreError> error = tooLong(code, path))
        return *error;
    return errorFor(code, status ? status->message : QString(), path, true);
}

FileEntry fromBatch(const QString &path, const SftpBatch::Attributes &a)
{
    FileEntry entry;
    entry.name = remote_paths::lastName(path);
    entry.path = path;
    // Without permissions the type is 0, which matches none of the three kinds, and the entry
    // becomes `other`.
    const quint32 type = a.permissions ? (*a.permissions & S_IFMT) : 0;
    entry.kind = type == S_IFDIR ? FileEntry::Kind::folder
        : type == S_IFLNK        ? FileEntry::Kind::link
        : type == S_IFREG        ? FileEntry::Kind::file
                                 : FileEntry::Kind::other;
    entry.isFolder = entry.kind == FileEntry::Kind::folder;
    entry.size = a.size.value_or(0);
    if (a.mtime)
        entry.modified = *a.mtime;
    // Keeps the permission bits with setuid, setgid and sticky: 0100644 gives kind `file` and mode
    // 0644.
    if (a.permissions)
        entry.mode = *a.permissions & 07777;
    entry.uid = a.uid;
    entry.gid = a.gid;
    return entry;
}

FileEntry listed(const QString &folder, const SftpBatch::Name &name)
{
    FileEntry entry = fromBatch(remote_paths::joined(folder, remote_names::fromBytes(name.name)), name.attributes);
    // Set again from the listing's own bytes, whatever `fromBatch` took as the last part of the
    // joined path.
    entry.name = remote_names::fromBytes(name.name);
    return entry;
}
} // namespace sftp_answers
