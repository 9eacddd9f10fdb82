import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The place of one settings page whose view comes with its own module.
Item {
    id: slot

    property string page
    property string title
    property string symbol

    objectName: "page." + page

    CanvasBackground {
        anchors.fill: parent
    }

    ContentUnavailable {
        anchors.centerIn: parent
        title: slot.title
        systemImage: slot.symbol
    }
}
