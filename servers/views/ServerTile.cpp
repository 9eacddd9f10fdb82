/*
 * Paints a rounded tile with a diagonal gradient; a changed colour list emits colorsChanged and
 * schedules a repaint, and an empty list paints nothing.
 */
#include "servers/views/ServerTile.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

ServerTile::ServerTile(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ServerTile::setColors(const QVariantList &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
    update();
}

void ServerTile::paint(QPainter *painter)
{
    if (m_colors.isEmpty())
        return;
    const QRectF box(0, 0, width(), height());
    const double side = std::min(width(), height());
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    const int n = int(m_colors.size());
    // Three colours land at 0, 0.5 and 1. A single one goes to 0, which avoids dividing by zero.
    for (int i = 0; i < n; ++i)
        gradient.setColorAt(n == 1 ? 0 : double(i) / (n - 1), m_colors[i].value<QColor>());
    QPainterPath path;
    path.addRoundedRect(box, side * cornerRatio, side * cornerRatio);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, gradient);
}
