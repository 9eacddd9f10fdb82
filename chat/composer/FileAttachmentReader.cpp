/*
 * Tells image files from others by their name and passes the making of attachments on to
 * file_attachments::make, repacking its result.
 */
#include "chat/composer/FileAttachmentReader.h"

#include "files/FileAttachments.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

bool FileAttachmentReader::isImageFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    if (QFileInfo(name).suffix().isEmpty())
        return false;
    // Matching the bare name keeps the file's content out of the decision, so the file need not
    // exist: photo.png gives image/png, while an unknown extension gives the default type and
    // counts as no image.
    const auto type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return !type.isDefault() && type.name().startsWith(QLatin1String("image/"));
}

FileAttachmentReader::Result FileAttachmentReader::make(const QList<QUrl> &urls, const QString &serverName, bool daemonTakesFiles,
                                                        int alreadyAttached)
{
    auto made = file_attachments::make(urls, serverName, daemonTakesFiles, alreadyAttached);
    return Result{std::move(made.attachments), std::move(made.problem)};
}
