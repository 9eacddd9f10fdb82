#include "core/ssh/SftpFiles.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/ssh/RemoteNames.h"

#include <QCoreApplication>

#include <libssh/sftp.h>

#include <fcntl.h>
#include <memory>

namespace sftp_files {
namespace {
QString sftpFilesText(const char *text)
{
    return QCoreApplication::translate("SshSession", text);
}

struct SftpFree {
    void operator()(sftp_session s) const { sftp_free(s); }
};
using SftpPtr = std::unique_ptr<std::remove_pointer_t<sftp_session>, SftpFree>;

SftpPtr openSftp(ssh_session session)
{
    sftp_session sftp = sftp_new(session);
    if (!sftp)
        throw CoreError::failed(sftpFilesText("The server's file service (SFTP) couldn't be opened: %1")
                                    .arg(QString::fromUtf8(ssh_get_error(session))));
    SftpPtr owned(sftp);
    if (sftp_init(sftp) != SSH_OK)
        throw CoreError::failed(sftpFilesText("The server's file service (SFTP) couldn't be started: %1")
                                    .arg(QString::fromUtf8(ssh_get_error(session))));
    return owned;
}

// The error of a failed call on `path`; a refusal reads as the administrator phrase the file
// cards look for.
CoreError failure(sftp_session sftp, ssh_session session, const QString &path)
{
    const int code = sftp_get_error(sftp);
    if (code == SSH_FX_PERMISSION_DENIED)
        return CoreError::failed(QStringLiteral("only an administrator can open ") + path);
    const QString detail = QString::fromUtf8(ssh_get_error(session));
    qCInfo(lcSsh) << "reading a file over SFTP failed:" << code << detail;
    return CoreError::failed(detail.isEmpty() ? sftpFilesText("SFTP error %1").arg(code) : detail);
}
} // namespace

std::optional<RemoteFileInfo> info(ssh_session session, const QString &path)
{
    const SftpPtr sftp = openSftp(session);
    const QByteArray encoded = remote_names::toBytes(path);
    sftp_attributes attributes = sftp_stat(sftp.get(), encoded.constData());
    if (!attributes) {
        const int code = sftp_get_error(sftp.get());
        if (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH)
            return std::nullopt;
        throw failure(sftp.get(), session, path);
    }
    RemoteFileInfo result;
    result.folder = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
    result.size = qint64(attributes->size);
    sftp_attributes_free(attributes);
    return result;
}

QByteArray read(ssh_session session, const QString &path, qint64 offset, qint64 length)
{
    const SftpPtr sftp = openSftp(session);
    const QByteArray encoded = remote_names::toBytes(path);
    // A pipe, a socket or a device would hold the server's file service until something writes
    // to it: only files are opened.
    sftp_attributes attributes = sftp_stat(sftp.get(), encoded.constData());
    if (!attributes)
        throw failure(sftp.get(), session, path);
    const bool regular = attributes->type == SSH_FILEXFER_TYPE_REGULAR;
    sftp_attributes_free(attributes);
    if (!regular)
        throw CoreError::failed(
            sftpFilesText("%1 isn't a file that can be read: it is a pipe, a socket, a device or a folder.").arg(path));
    sftp_file file = sftp_open(sftp.get(), encoded.constData(), O_RDONLY, 0);
    if (!file)
        throw failure(sftp.get(), session, path);
    const auto close = [&] { sftp_close(file); };
    if (sftp_seek64(file, quint64(offset)) < 0) {
        close();
        throw failure(sftp.get(), session, path);
    }
    QByteArray content;
    content.reserve(qsizetype(length));
    char buffer[32768];
    while (content.size() < length) {
        const ssize_t n = sftp_read(file, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), length - content.size())));
        if (n < 0) {
            close();
            throw failure(sftp.get(), session, path);
        }
        if (n == 0)
            break;
        content.append(buffer, qsizetype(n));
    }
    close();
    return content;
}
} // namespace sftp_files
