#pragma once

// ChatImageCache: the decoded thumbnails of chat pictures for the whole process, by picture key.
// A picture's bytes came from a daemon, so they are decoded only as PNG, JPEG, GIF or WebP, the
// format read from their first bytes and handed to the reader (never sniffed by the image
// library, whose other readers may follow links to local files), within a byte, pixel and time
// budget, and never on the main thread: decoding runs on the cache's own small pool, so pictures
// never hold up other background work. Thumbnails are reduced to 720 pixels on their longer side
// and turned upright. The cache may be used from any thread.

#include "chat/session/ChatPicture.h"
#include "chat/window/ChatPictureFiles.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QThreadPool;

class ChatImageCache {
public:
    static ChatImageCache &shared();

    // The pool every chat picture is decoded on.
    static QThreadPool &pool();

    // The picture's thumbnail, from the cache or decoded now; null when it has no bytes or they
    // are no acceptable image (failures are not kept, so a later call tries again). Worker threads.
    QImage image(const ChatPicture &picture);
    // The cached thumbnail of a key, without decoding.
    std::optional<QImage> cached(const QString &key) const;
    bool contains(const QString &key) const { return cached(key).has_value(); }

    // Decodes bytes into a reduced, upright image; null for bytes that are no picture of the four
    // formats, have no readable size, exceed the size limits or take longer than the time budget.
    static QImage decode(const QByteArray &bytes) { return decode(bytes, ChatPictureFiles::thumbnailPixels); }
    // The same, reduced to at most `longest` pixels on the longer side.
    static QImage decode(const QByteArray &bytes, int longest);
    // The same, with the budget's end given by `expired` (asked while the reader reads and once
    // it is done; decoding stops and gives null once it answers true).
    static QImage decode(const QByteArray &bytes, int longest, const std::function<bool()> &expired);
    // Whether a declared size may be decoded.
    static bool acceptable(QSize size);

    // The time one picture may take to decode.
    static constexpr std::chrono::milliseconds timeBudget{3000};

private:
    mutable QMutex m_lock;
    QCache<QString, QImage> m_images{256 * 1024 * 1024 / 4 / 1024}; // about 256 MB of pixels, cost in kilopixels
};
