import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// The sheet that blocks a window while an update is required: the app's mark, "Update Vantle",
// why, and "Update" (Return). Nothing closes it: it goes when a later check no longer requires
// the update.
ColumnLayout {
    id: view

    required property UpdateRequiredModel model

    objectName: "updateRequiredView"
    width: 440
    spacing: 18

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 32
        implicitWidth: 84
        implicitHeight: 84
        radius: 19
        color: Env.colors.accent

        Symbol {
            anchors.centerIn: parent
            name: "arrow.down.circle.fill"
            size: 44
            color: Env.colors.onAccent
        }
    }

    Label {
        objectName: "title"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Update Vantle")
        font.pixelSize: 26
        font.bold: true
    }

    Label {
        objectName: "text"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 300
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        text: view.model.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Env.colors.secondaryText
    }

    ThemedPrimaryButton {
        id: update

        objectName: "update"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 6
        Layout.preferredWidth: 260
        Layout.bottomMargin: 32
        visible: view.model.offersUpdate
        text: qsTr("Update")
        font.bold: true
        onClicked: view.model.update()
    }

    // The package manager updates the app here when the notice names no page to open.
    Label {
        objectName: "packageManager"
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 32
        visible: !view.model.offersUpdate
        text: qsTr("Update Vantle with your package manager.")
        color: Env.colors.secondaryText
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: update.visible && view.visible
        onActivated: view.model.update()
    }
}
