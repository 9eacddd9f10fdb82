import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// A labelled menu of the mute choices: "Mute Notifications" with a bell, or the mute's end with a
// struck bell.
Button {
    id: button

    readonly property alias mute: muteModel

    objectName: "notificationsMenu"
    flat: true
    text: muteModel.menuTitle
    onClicked: menu.popup(button, 0, button.height)

    MuteModel {
        id: muteModel

        active: button.Window.active
    }

    contentItem: SymbolLabel {
        title: muteModel.menuTitle
        systemImage: muteModel.menuSymbol
        color: Env.colors.text
    }

    MuteMenuItems {
        id: menu

        objectName: "muteMenu"
        mute: muteModel
    }
}
