import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A popover anchored to an item: beside its preferred edge when there is room, else on the
// opposite one, kept inside the window. Escape or a click outside closes it.
Popup {
    id: popover

    property Item anchorItem
    // "top", "bottom", "leading" or "trailing".
    property string preferredEdge: "bottom"
    property real gap: 6
    // The edge it is shown at.
    property string edge: preferredEdge

    function place() {
        if (!anchorItem || !parent)
            return
        const anchor = anchorItem.mapToItem(parent, 0, 0, anchorItem.width, anchorItem.height)
        const scene = parent.mapFromItem(null, 0, 0, parent.Window.width, parent.Window.height)
        const bounds = Qt.rect(scene.x + 8, scene.y + 8, scene.width - 16, scene.height - 16)
        const placement = Look.placePopover(anchor, Qt.size(width, height), bounds, preferredEdge, gap)
        x = placement.x
        y = placement.y
        edge = placement.edge
    }

    padding: 12
    focus: true
    onAboutToShow: place()
    onWidthChanged: if (visible) place()
    onHeightChanged: if (visible) place()

    background: Rectangle {
        color: Env.colors.card.a > 0 ? Env.colors.card : popover.palette.window
        border.color: Env.colors.separator
        radius: 10
    }
}
