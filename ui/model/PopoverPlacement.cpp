/*
 * Places a popover in two steps: it picks an edge by comparing the room beside the anchor with the
 * popover's extent in that direction, then computes a centred position and clamps it into the
 * bounds. The returned edge is the one picked, even if clamping moved the popover.
 */
#include "ui/model/PopoverPlacement.h"

#include <algorithm>

namespace {

PopoverEdge opposite(PopoverEdge edge)
{
    switch (edge) {
    case PopoverEdge::top:
        return PopoverEdge::bottom;
    case PopoverEdge::bottom:
        return PopoverEdge::top;
    case PopoverEdge::leading:
        return PopoverEdge::trailing;
    case PopoverEdge::trailing:
        return PopoverEdge::leading;
    }
    return PopoverEdge::bottom;
}

// Room between the anchor's edge and the bounds, less the gap.
double room(PopoverEdge edge, const QRectF &anchor, const QRectF &bounds, double gap)
{
    // The result is negative when the anchor lies closer to the bounds than the gap, or beyond
    // them.
    switch (edge) {
    case PopoverEdge::top:
        return anchor.top() - bounds.top() - gap;
    case PopoverEdge::bottom:
        return bounds.bottom() - anchor.bottom() - gap;
    case PopoverEdge::leading:
        return anchor.left() - bounds.left() - gap;
    case PopoverEdge::trailing:
        return bounds.right() - anchor.right() - gap;
    }
    return 0;
}

double need(PopoverEdge edge, const QSizeF &size)
{
    // Above and below, height uses up the room; at the sides, width does.
    return edge == PopoverEdge::top || edge == PopoverEdge::bottom ? size.height() : size.width();
}

// Keeps [start, start + length] inside [low, high]; the low end wins when it cannot fit.
double clampInto(double start, double length, double low, double high)
{
    // A length of 120 in 0 to 100 from start 10 gives min(10, -20) = -20, then max(0, -20) = 0, so
    // the top or left part stays visible.
    return std::max(low, std::min(start, high - length));
}

} // namespace

PopoverPlacement placePopover(const QRectF &anchor, const QSizeF &size, const QRectF &bounds, PopoverEdge preferred, double gap)
{
    PopoverEdge edge = preferred;
    // With an anchor from y 20 to 40, bounds 0 to 400, gap 8 and height 100, top has room 12, too
    // little; bottom has 352, so the popover flips and starts at y 48.
    if (room(preferred, anchor, bounds, gap) < need(preferred, size)) {
        const PopoverEdge other = opposite(preferred);
        const double otherRoom = room(other, anchor, bounds, gap);
        // When neither side fits, the larger room wins and a tie keeps the preferred edge.
        if (otherRoom >= need(other, size) || otherRoom > room(preferred, anchor, bounds, gap))
            edge = other;
    }
    QPointF p;
    switch (edge) {
    case PopoverEdge::top:
        p = QPointF(anchor.center().x() - size.width() / 2, anchor.top() - gap - size.height());
        break;
    case PopoverEdge::bottom:
        p = QPointF(anchor.center().x() - size.width() / 2, anchor.bottom() + gap);
        break;
    case PopoverEdge::leading:
        p = QPointF(anchor.left() - gap - size.width(), anchor.center().y() - size.height() / 2);
        break;
    case PopoverEdge::trailing:
        p = QPointF(anchor.right() + gap, anchor.center().y() - size.height() / 2);
        break;
    }
    // Both axes are clamped, so a popover that fits on neither side may cover its anchor.
    p.setX(clampInto(p.x(), size.width(), bounds.left(), bounds.right()));
    p.setY(clampInto(p.y(), size.height(), bounds.top(), bounds.bottom()));
    return PopoverPlacement{p, edge};
}
