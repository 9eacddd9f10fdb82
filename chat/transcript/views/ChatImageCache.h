#pragma once

// ChatImageCache: the decoded thumbnails of chat pictures for the whole process, by picture key.
// A picture's declared size is read before anything is decoded: an image without a readable
// size, or one larger than ChatPictureFiles allows, is never decoded. Thumbnails are reduced to
// 720 pixels on their longer side and turned upright. The cache may be used from any thread:
// the views decode on a worker thread and look up on the main one.

#include "chat/session/ChatPicture.h"
#include "chat/window/ChatPictureFiles.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <optional>

class ChatImageCache {
public:
    static ChatImageCache &shared();

    // The picture's thumbnail, from the cache or decoded now; null when it has no bytes or they
    // are no acceptable image (failures are not kept, so a later call tries again).
    QImage image(const ChatPicture &picture);
    // The cached thumbnail of a key, without decoding.
    std::optional<QImage> cached(const QString &key) const;
    bool contains(const QString &key) const { return cached(key).has_value(); }

    // Decodes bytes into a reduced, upright image; null for bytes that are no image, have no
    // readable size, or exceed the size limits.
    static QImage decode(const QByteArray &bytes) { return decode(bytes, ChatPictureFiles::thumbnailPixels); }
    // The same, reduced to at most `longest` pixels on the longer side.
    static QImage decode(const QByteArray &bytes, int longest);
    // Whether a declared size may be decoded.
    static bool acceptable(QSize size);

private:
    mutable QMutex m_lock;
    QCache<QString, QImage> m_images{256 * 1024 * 1024 / 4 / 1024}; // about 256 MB of pixels, cost in kilopixels
};
