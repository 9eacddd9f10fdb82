import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A control's popover: attached to the control, on its bottom edge where there is room.
Popover {
    preferredEdge: "bottom"
    padding: 6
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
}
