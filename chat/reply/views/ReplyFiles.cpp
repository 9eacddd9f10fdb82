/*
 * Saves a QR code as a PNG under a free name and returns a sentence for the person, whether it
 * worked or not.
 */
#include "chat/reply/views/ReplyFiles.h"

#include "chat/reply/UniqueFileURL.h"
#include "chat/reply/views/QRCodeImage.h"

#include <QDir>
#include <QStandardPaths>

ReplyFiles::ReplyFiles(QObject *parent) : QObject(parent) {}

QUrl ReplyFiles::folder() const
{
    if (m_folder.isValid())
        return m_folder;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // canonicalPath() resolves links but is empty for a missing folder; the plain path is used
    // then.
    return QUrl::fromLocalFile(QDir(downloads).canonicalPath().isEmpty() ? downloads : QDir(downloads).canonicalPath());
}

QString ReplyFiles::saveQRCode(const QString &text, const QString &label)
{
    QRCodeImage image;
    const QString name = image.fileName(label);
    const QUrl dir = folder();
    // The folder may not exist yet, and the image is written into it.
    QDir().mkpath(dir.toLocalFile());
    const auto target = uniqueFileURL(name, dir, true);
    if (!target)
        return tr("Couldn't save the QR code: no free name for %1.").arg(name);
    const QString problem = image.save(text, *target);
    if (!problem.isEmpty())
        return problem;
    return tr("Saved to %1").arg(target->toLocalFile());
}
