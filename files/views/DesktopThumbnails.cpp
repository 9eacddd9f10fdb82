/*
 * Turns a local path into the shared cache's picture name and returns the first PNG, searching
 * from the largest size folder down, whose embedded texts still agree with the file. `lookup`
 * hashes the bytes of `fileUri` for the name and hands the same bytes to `matches`, so a change in
 * their encoding affects both the name and the comparison.
 */
#include "files/views/DesktopThumbnails.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace DesktopThumbnails {

QString cacheFolder()
{
    // A relative XDG_CACHE_HOME counts as unset, as the XDG base directory rules ask.
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

QByteArray fileUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

bool matches(const QString &thumbnail, const QByteArray &uri, qint64 mtime)
{
    // The PNG's texts come with its header, unless the writer put them after the pixels.
    QImageReader reader(thumbnail, "png");
    if (!reader.canRead())
        return false;
    QString named = reader.text(QStringLiteral("Thumb::URI"));
    QString stampedText = reader.text(QStringLiteral("Thumb::MTime"));
    // Texts stored after the pixels appear only once the whole picture is decoded, which costs far
    // more than the header, so it waits until one is missing.
    if (named.isEmpty() || stampedText.isEmpty()) {
        const QImage whole = reader.read();
        named = whole.text(QStringLiteral("Thumb::URI"));
        stampedText = whole.text(QStringLiteral("Thumb::MTime"));
    }
    if (named.toUtf8() != uri)
        return false;
    // toLongLong gives 0 for text that is no number, which would equal the time of a file dated to
    // the epoch; `number` rules that out.
    bool number = false;
    const qint64 stamped = stampedText.trimmed().toLongLong(&number);
    return number && stamped == mtime;
}

std::optional<QString> lookup(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return std::nullopt;
    const QByteArray uri = fileUri(path);
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
    const qint64 mtime = file.lastModified().toSecsSinceEpoch();
    const QString folder = cacheFolder();
    for (const char *size : {"xx-large", "x-large", "large", "normal"}) {
        const QString thumbnail = folder + QLatin1Char('/') + QLatin1String(size) + QLatin1Char('/') + name;
        if (QFileInfo::exists(thumbnail) && matches(thumbnail, uri, mtime))
            return thumbnail;
    }
    return std::nullopt;
}

} // namespace DesktopThumbnails
