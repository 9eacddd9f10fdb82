/*
 * Makes a small upright image from a picture's bytes and keeps it under the picture's key; a miss
 * goes from image() to decode(), which checks the declared size before it reads pixels.
 */
#include "chat/window/views/ChatImageCache.h"

#include "chat/window/ChatPictureFiles.h"

#include <algorithm>

#include <QBuffer>
#include <QImageReader>

ChatImageCache &ChatImageCache::shared()
{
    static ChatImageCache cache;
    return cache;
}

QImage ChatImageCache::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ChatPictureFiles::maxSide || size.height() > ChatPictureFiles::maxSide ||
        qint64(size.width()) * size.height() > ChatPictureFiles::maxPixels)
        return {};
    const int limit = ChatPictureFiles::thumbnailPixels;
    // With a limit of 720, a 1440 by 960 picture is read at 720 by 480; a smaller one is not
    // enlarged.
    if (size.width() > limit || size.height() > limit)
        reader.setScaledSize(size.scaled(limit, limit, Qt::KeepAspectRatio));
    return reader.read();
}

QImage ChatImageCache::image(const ChatPicture &picture)
{
    const QString key = pictureKey(picture);
    if (const QImage *found = m_images.object(key))
        return *found;
    const auto bytes = pictureBytes(picture);
    if (!bytes)
        return {};
    const QImage decoded = decode(*bytes);
    // The cost is in units of 1024 pixels: 720 by 480 costs 337, and 20 by 20 would cost 0 without
    // the minimum of 1. The cache owns the copy and may drop it, hence the local image is
    // returned.
    if (!decoded.isNull())
        m_images.insert(key, new QImage(decoded), std::max<qsizetype>(1, qsizetype(decoded.width()) * decoded.height() / 1024));
    return decoded;
}
