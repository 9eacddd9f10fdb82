#pragma once

// ChatImageCache: the decoded thumbnails of chat pictures for the whole process, by picture key.
// A picture's declared size is read before anything is decoded: an image without a readable
// size, or one larger than ChatPictureFiles allows, is never decoded. Thumbnails are reduced to
// 720 pixels on their longer side and turned upright.

#include "chat/session/ChatPicture.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>

class ChatImageCache {
public:
    static ChatImageCache &shared();

    // The picture's thumbnail, from the cache or decoded now; null when it has no bytes or they
    // are no acceptable image (failures are not kept, so a later call tries again).
    QImage image(const ChatPicture &picture);
    bool contains(const QString &key) const { return m_images.contains(key); }

    // Decodes bytes into a reduced, upright image; null for bytes that are no image, have no
    // readable size, or exceed the size limits.
    static QImage decode(const QByteArray &bytes);

private:
    QCache<QString, QImage> m_images{256 * 1024 * 1024 / 4 / 1024}; // about 256 MB of pixels, cost in kilopixels
};
