import QtQuick
import Vantle.Ui

// The faint rounded highlight behind content while the pointer is over it: put it behind the
// content, filling it. It follows the HoverHandler of the content it stands behind (so hovering
// any child counts), and switches on and off at once, without a fade.
Rectangle {
    id: highlight

    property bool hovering: hover.hovered

    antialiasing: true
    color: hovering ? Env.colors.hoverHighlight : "transparent"

    HoverHandler {
        id: hover

        parent: highlight.parent
    }
}
