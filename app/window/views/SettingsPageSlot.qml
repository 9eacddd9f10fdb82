import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The place of one settings page. The device page shows what the windows offer of it; the other
// pages' views come with their own modules.
Item {
    id: slot

    property string page
    property string title
    property string symbol

    objectName: "page." + page

    CanvasBackground {
        anchors.fill: parent
    }

    Loader {
        anchors.fill: parent
        sourceComponent: slot.page === "device" ? devicePage : unavailable
    }

    Component {
        id: devicePage

        DevicePage {}
    }

    Component {
        id: unavailable

        Item {
            ContentUnavailable {
                anchors.centerIn: parent
                title: slot.title
                systemImage: slot.symbol
            }
        }
    }
}
