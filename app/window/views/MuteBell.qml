import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The sidebar's bell: "Mute Notifications" with a bell, or "Notifications Muted" with a struck
// bell; it opens the mute menu, and its tooltip says what the bell does or until when it is muted.
ToolButton {
    id: bell

    // The label's point size; none (0): the button's own.
    property real size: 0
    readonly property alias mute: muteModel

    objectName: "muteBell"
    display: AbstractButton.IconOnly
    text: muteModel.bellTitle
    Accessible.name: muteModel.bellTitle
    ToolTip.visible: hovered && muteModel.bellHelp.length > 0
    ToolTip.text: muteModel.bellHelp
    ToolTip.delay: 600
    onClicked: {
        menu.active = true
        menu.item.popup(bell, 0, bell.height)
    }

    MuteModel {
        id: muteModel

        active: bell.Window.active
    }

    contentItem: Symbol {
        objectName: "symbol"
        name: muteModel.bellSymbol
        size: bell.size > 0 ? bell.size : 15
        color: Env.colors.secondaryText
    }

    // Made the first time the bell is clicked.
    Loader {
        id: menu

        active: false

        sourceComponent: MuteMenuItems {
            objectName: "muteMenu"
            mute: muteModel
        }
    }
}
