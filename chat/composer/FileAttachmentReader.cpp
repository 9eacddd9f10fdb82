#include "chat/composer/FileAttachmentReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("FileAttachment", text);
}
} // namespace

bool FileAttachmentReader::isImageFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    if (QFileInfo(name).suffix().isEmpty())
        return false;
    const auto type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return !type.isDefault() && type.name().startsWith(QLatin1String("image/"));
}

FileAttachmentReader::Result FileAttachmentReader::make(const QList<QUrl> &urls, const QString &serverName,
                                                        bool daemonTakesFiles, int alreadyAttached)
{
    Result result;
    if (urls.isEmpty())
        return result;
    if (!daemonTakesFiles) {
        result.problem = tr("Update %1's Vantle Daemon to send files: %2 or later takes them (its page, Update).")
                             .arg(serverName, filesSince);
        return result;
    }
    QMimeDatabase types;
    int count = alreadyAttached;
    for (const auto &url : urls) {
        if (count >= maxFiles) {
            result.problem = tr("A message can carry %1 files at most.").arg(maxFiles);
            break;
        }
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile()) {
            result.problem = tr("Couldn't attach %1: it isn't a file on this computer.")
                                 .arg(url.isLocalFile() ? info.fileName() : url.toDisplayString());
            continue;
        }
        if (info.size() > maxFileBytes) {
            result.problem = tr("%1 is larger than 25 MB, the most a message can carry.").arg(info.fileName());
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.problem = tr("Couldn't read %1.").arg(info.fileName());
            continue;
        }
        // Read no more than the limit, whatever the file grew to since it was looked at.
        const QByteArray data = file.read(maxFileBytes + 1);
        if (data.size() > maxFileBytes) {
            result.problem = tr("%1 is larger than 25 MB, the most a message can carry.").arg(info.fileName());
            continue;
        }
        const auto type = types.mimeTypeForFileNameAndData(info.fileName(), data);
        result.attachments.append(FileAttachment{QUuid::createUuid(), info.fileName(), type.name(), data});
        ++count;
    }
    return result;
}
