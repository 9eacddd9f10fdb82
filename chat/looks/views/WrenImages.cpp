/*
 * Keeps drawn pictures in two hash tables, one for frames and one for marks, so that repeated
 * paints of the same thing cost a lookup. Both lookups work alike: return a kept picture, else
 * draw with the current sprite, convert, store and return.
 */
#include "chat/looks/views/WrenImages.h"

#include "chat/looks/CurrentSprite.h"
#include "chat/looks/WrenRender.h"

#include <QHash>

namespace WrenImages {

namespace {

// The size is tested before an insert, so the table can reach 2001 pictures; the next miss then
// empties it and starts again with one.
constexpr qsizetype frameBound = 2000;

QHash<Key, QImage> &frames()
{
    static QHash<Key, QImage> cache;
    return cache;
}

QHash<QString, QImage> &marks()
{
    static QHash<QString, QImage> cache;
    return cache;
}

} // namespace

// The look's entries are combined with XOR, so their order does not affect the hash.
size_t qHash(const Key &key, size_t seed)
{
    size_t lookHash = 0;
    for (auto it = key.look.begin(); it != key.look.end(); ++it)
        lookHash ^= qHashMulti(0, it.key(), it.value());
    return qHashMulti(seed, key.body, lookHash, PixelWren::rawText(key.state), key.frame, key.scale, key.dark);
}

// The rows are taken as tightly packed, four bytes per pixel.
QImage toQImage(const PixelWren::Image &image)
{
    QImage out(reinterpret_cast<const uchar *>(image.rgba.constData()), image.width, image.height, image.width * 4,
               QImage::Format_RGBA8888_Premultiplied);
    // Own the pixels: the buffer goes with the picture record.
    return out.copy();
}

QImage image(const Key &key)
{
    auto &cache = frames();
    const auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    const auto drawn = PixelWren::drawFrame(PixelWren::currentSprite(), key.body, key.look, key.state, key.frame, key.scale,
                                            key.dark);
    if (!drawn)
        return {};
    if (cache.size() > frameBound)
        cache.clear();
    const QImage picture = toQImage(*drawn);
    cache.insert(key, picture);
    return picture;
}

QImage markImage(const QString &name, int devicePixels)
{
    // Name and size share one text key, such as asleep@2.
    const QString key = name + QLatin1Char('@') + QString::number(devicePixels);
    auto &cache = marks();
    const auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    const auto drawn = PixelWren::markImage(PixelWren::currentSprite(), name, devicePixels);
    if (!drawn)
        return {};
    const QImage picture = toQImage(*drawn);
    cache.insert(key, picture);
    return picture;
}

qsizetype frameCount()
{
    return frames().size();
}

void clearForTests()
{
    frames().clear();
    marks().clear();
}

} // namespace WrenImages
