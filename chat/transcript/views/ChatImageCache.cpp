#include "chat/transcript/views/ChatImageCache.h"

#include "chat/window/ChatPictureFiles.h"

#include <algorithm>

#include <QBuffer>
#include <QImageReader>

ChatImageCache &ChatImageCache::shared()
{
    static ChatImageCache cache;
    return cache;
}

bool ChatImageCache::acceptable(QSize size)
{
    return size.isValid() && size.width() <= ChatPictureFiles::maxSide && size.height() <= ChatPictureFiles::maxSide &&
           qint64(size.width()) * size.height() <= ChatPictureFiles::maxPixels;
}

QImage ChatImageCache::decode(const QByteArray &bytes, int limit)
{
    if (bytes.isEmpty())
        return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!acceptable(size))
        return {};
    if (size.width() > limit || size.height() > limit)
        reader.setScaledSize(size.scaled(limit, limit, Qt::KeepAspectRatio));
    return reader.read();
}

std::optional<QImage> ChatImageCache::cached(const QString &key) const
{
    QMutexLocker locked(&m_lock);
    if (const QImage *found = m_images.object(key))
        return *found;
    return std::nullopt;
}

QImage ChatImageCache::image(const ChatPicture &picture)
{
    const QString key = pictureKey(picture);
    if (auto found = cached(key))
        return *found;
    const auto bytes = pictureBytes(picture);
    if (!bytes)
        return {};
    // Decoded outside the lock: two threads may decode one picture at once, and the later
    // result replaces the earlier.
    const QImage decoded = decode(*bytes);
    QMutexLocker locked(&m_lock);
    if (!decoded.isNull())
        m_images.insert(key, new QImage(decoded), std::max<qsizetype>(1, qsizetype(decoded.width()) * decoded.height() / 1024));
    return decoded;
}
