#pragma once

// Where a popover anchored to an item goes: beside the preferred edge of the anchor when it fits
// there, else on the opposite edge, kept inside the window.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

enum class PopoverEdge { top, bottom, leading, trailing };

struct PopoverPlacement {
    QPointF position; // top left corner of the popover
    PopoverEdge edge = PopoverEdge::bottom;

    bool operator==(const PopoverPlacement &) const = default;
};

// `anchor` and `bounds` in one coordinate space; leading is left. The popover keeps `gap` from the
// anchor and is centred on it along the edge, then moved inside `bounds` as far as it fits. When
// it fits on neither side it takes the side with more room.
PopoverPlacement placePopover(const QRectF &anchor, const QSizeF &size, const QRectF &bounds, PopoverEdge preferred, double gap);
