/*
 * Paints one named mark from the shared picture cache. Changes of name, pixel size, window or
 * display scale go through one resize step, which sets the implicit size that painting then fills.
 */
#include "chat/looks/views/WrenMarkView.h"

#include "chat/looks/CurrentSprite.h"
#include "chat/looks/WrenRender.h"
#include "chat/looks/views/WrenImages.h"

#include <QPainter>
#include <QQuickWindow>

WrenMarkView::WrenMarkView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
    setAcceptedMouseButtons(Qt::NoButton);
}

void WrenMarkView::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    resize();
}

void WrenMarkView::setDevicePixels(int n)
{
    // Clamping before the comparison means that asking for 100 when 64 is already set changes
    // nothing.
    n = std::clamp(n, 1, 64);
    if (m_devicePixels == n)
        return;
    m_devicePixels = n;
    resize();
}

bool WrenMarkView::hasPicture() const
{
    return !m_name.isEmpty() && !WrenImages::markImage(m_name, m_devicePixels).isNull();
}

// Dividing by the display scale turns device pixels into points: a mark 8 sprite pixels wide, at 3
// device pixels each on a display of scale 2, is 12 points wide. Without a window the scale counts
// as 1.
void WrenMarkView::resize()
{
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const auto [w, h] = PixelWren::markSize(PixelWren::currentSprite(), m_name);
    setImplicitSize(w * m_devicePixels / scale, h * m_devicePixels / scale);
    Q_EMIT changed();
    update();
}

void WrenMarkView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        resize();
}

void WrenMarkView::paint(QPainter *painter)
{
    const QImage picture = WrenImages::markImage(m_name, m_devicePixels);
    if (picture.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRectF(0, 0, implicitWidth(), implicitHeight()), picture);
}
