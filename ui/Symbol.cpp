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

void Symbol::paint(QPainter *painter)
{
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    QImage image = render(m_file, pixels, m_color);
    image.setDevicePixelRatio(scale);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}
