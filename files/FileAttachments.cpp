#include "files/FileAttachments.h"

#include "servers/ConnectionErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {
QString fileAttachmentsText(const char *text)
{
    return QCoreApplication::translate("FileAttachment", text);
}
} // namespace

FileAttachmentTooLarge::FileAttachmentTooLarge(const QString &name)
    : UserError(
        fileAttachmentsText("“%1” is larger than 25 MB, more than a message can carry. Copy it to the server in Files instead.")
            .arg(name))
{}

namespace file_attachments {
QString mediaType(const QString &name)
{
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (QFileInfo(name).suffix().isEmpty() || type.isDefault() || !type.isValid())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

Result make(const QList<QUrl> &urls, const QString &serverName, bool daemonTakesFiles, int alreadyAttached)
{
    Result result;
    if (urls.isEmpty())
        return result;
    if (!daemonTakesFiles) {
        result.problem = fileAttachmentsText(
                             "Update %1's Vantle Daemon to send files: %2 or later takes them (its page, Update).")
                             .arg(serverName, filesSince);
        return result;
    }
    for (const QUrl &url : urls) {
        if (result.attachments.size() + alreadyAttached >= maxFiles) {
            result.problem = fileAttachmentsText("A message can carry %1 files at most.").arg(maxFiles);
            return result;
        }
        const QString path = url.toLocalFile();
        const QString name = QFileInfo(path).fileName();
        try {
            const QFileInfo info(path);
            if (info.exists() && info.size() > maxFileBytes)
                throw FileAttachmentTooLarge(name);
            QFile file(path);
            if (!url.isLocalFile() || !info.isFile() || !file.open(QIODevice::ReadOnly))
                throw UserError(fileAttachmentsText("Couldn't read “%1”: %2")
                                    .arg(name.isEmpty() ? url.toDisplayString() : name,
                                         file.errorString().isEmpty() ? fileAttachmentsText("it isn't a file on this computer")
                                                                      : file.errorString()));
            // No more than the limit is read, whatever the file grew to since it was looked at.
            const QByteArray data = file.read(maxFileBytes + 1);
            if (data.size() > maxFileBytes)
                throw FileAttachmentTooLarge(name);
            result.attachments.append(FileAttachment{QUuid::createUuid(), name, mediaType(name), data});
        } catch (...) {
            result.problem = describeConnectionError(std::current_exception());
            return result;
        }
    }
    return result;
}
} // namespace file_attachments
