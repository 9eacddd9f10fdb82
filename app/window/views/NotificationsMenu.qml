import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// A labelled menu of the mute choices, shown as a submenu of the menu it sits in: "Mute
// Notifications", or the mute's end.
MuteMenuItems {
    id: menu

    objectName: "notificationsMenu"
    title: muteModel.menuTitle
    mute: MuteModel {
        id: muteModel

        active: Qt.application.state === Qt.ApplicationActive
    }
}
