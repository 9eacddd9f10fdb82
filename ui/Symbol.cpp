#include "ui/Symbol.h"

#include "ui/model/SymbolTable.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

// Each picture is parsed once. Windows may draw on their own threads: one at a time.
QMutex rendering;

QSvgRenderer &renderer(const QString &file)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto &slot = renderers[file];
    if (!slot)
        slot = std::make_shared<QSvgRenderer>(file);
    return *slot;
}

} // namespace

Symbol::Symbol(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_file = SymbolTable::fallbackFile();
    updateImplicitSize();
}

void Symbol::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    m_file = name.isEmpty() ? SymbolTable::fallbackFile() : SymbolTable::resolve(name);
    updateImplicitSize();
    update();
    Q_EMIT nameChanged();
}

void Symbol::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void Symbol::setSize(double size)
{
    if (m_size == size)
        return;
    m_size = size;
    updateImplicitSize();
    update();
    Q_EMIT sizeChanged();
}

void Symbol::updateImplicitSize()
{
    const double frame = SymbolTable::isLogo(m_name) ? 1.1 * m_size : m_size;
    setImplicitSize(frame, frame);
}

QImage Symbol::render(const QString &file, const QSize &pixels, const QColor &color)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixels.isEmpty())
        return image;
    QMutexLocker lock(&rendering);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer(file).render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Only the shape counts: the colour is ours.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

QImage Symbol::rendered(const QString &file, const QSize &pixels, const QColor &color)
{
    // A window shows the same few symbols at the same sizes and colours in many places (every
    // reply's copy buttons, every code block's): each is drawn from its picture once.
    struct Key {
        QString file;
        QSize pixels;
        QRgb color;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key) const noexcept
        {
            return qHashMulti(0, key.file, key.pixels.width(), key.pixels.height(), key.color);
        }
    };
    static QMutex cacheLock;
    static std::unordered_map<Key, QImage, KeyHash> cache;
    const Key key{file, pixels, color.rgba()};
    {
        QMutexLocker lock(&cacheLock);
        if (const auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    QImage image = render(file, pixels, color);
    QMutexLocker lock(&cacheLock);
    // Sizes and colours change with the zoom and the appearance: the cache starts again rather
    // than keep the pictures of every size ever shown.
    if (cache.size() >= cachedPictures)
        cache.clear();
    cache.emplace(key, image);
    return image;
}

void Symbol::paint(QPainter *painter)
{
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    QImage image = rendered(m_file, pixels, m_color);
    image.setDevicePixelRatio(scale);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}
