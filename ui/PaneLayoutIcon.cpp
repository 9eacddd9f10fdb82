/*
 * Draws a layout's outline and optional filled block from geometry that PaneLayouts computes for
 * the item's current size; the setters repaint only on a real change.
 */
#include "ui/PaneLayoutIcon.h"

#include "ui/model/PaneLayout.h"

#include <QPainter>

PaneLayoutIcon::PaneLayoutIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(18, 13);
}

void PaneLayoutIcon::setLayout(const QString &layout)
{
    if (m_layout == layout)
        return;
    m_layout = layout;
    update();
    Q_EMIT layoutChanged();
}

void PaneLayoutIcon::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void PaneLayoutIcon::paint(QPainter *painter)
{
    // The text is kept as it was set and parsed only here, so an unknown name still reads back
    // unchanged but is drawn as chatOnly.
    const PaneLayout layout = PaneLayouts::fromRaw(m_layout).value_or(PaneLayout::chatOnly);
    const PaneLayoutPicture picture = PaneLayouts::drawIcon(layout, QRectF(0, 0, width(), height()));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(m_color, picture.lineWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(picture.outline, picture.outlineRadius, picture.outlineRadius);
    if (picture.block) {
        // Without a pen the block keeps its exact size; a stroke would widen it by half the line
        // on each side.
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawRoundedRect(*picture.block, picture.blockRadius, picture.blockRadius);
    }
}
