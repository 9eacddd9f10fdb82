import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Files

// The badge of a pane with administrator rights: says so, and leaves administrator mode.
FilesButton {
    id: badge

    property FilePane pane

    objectName: "adminBadge"
    text: qsTr("Administrator")
    symbol: "lock.open"
    help: qsTr("Leave administrator mode")
    onClicked: if (pane) pane.leaveAdminMode()
}
