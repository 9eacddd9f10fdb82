import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// The device settings' "Mute" row: a menu "Off" of the ways to mute, or, while muted, until when
// with "Unmute".
RowLayout {
    id: row

    readonly property alias mute: muteModel

    objectName: "muteRow"
    spacing: 12

    MuteModel {
        id: muteModel

        active: row.Window.active
    }

    Label {
        objectName: "title"
        Layout.fillWidth: true
        text: qsTr("Mute")
    }

    Button {
        id: off

        objectName: "off"
        visible: !muteModel.muted
        text: qsTr("Off")
        onClicked: choices.popup(off, 0, off.height)

        MuteMenuItems {
            id: choices

            objectName: "muteChoices"
            mute: muteModel
        }
    }

    Label {
        objectName: "label"
        visible: muteModel.muted
        text: muteModel.label
        color: Env.colors.secondaryText
    }

    Button {
        objectName: "unmute"
        visible: muteModel.muted
        text: qsTr("Unmute")
        onClicked: muteModel.unmute()
    }
}
