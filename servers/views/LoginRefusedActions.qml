import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// The recovery actions when a server refused this device's login: what the last key login found,
// trying the keys it did not offer, copying a key from another device, logging in with one chosen
// key, copying this device's key, and getting a key from the phone. The container lays them out.
ColumnLayout {
    id: actions

    property string serverID

    spacing: 8

    LoginPanel {
        id: panel

        serverID: actions.serverID
    }

    Column {
        objectName: "outcome"
        Layout.fillWidth: true
        spacing: 2
        visible: panel.outcomeLines.length > 0

        Repeater {
            model: panel.outcomeLines

            delegate: Label {
                required property string modelData

                width: parent.width
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Env.colors.secondaryText
            }
        }
    }

    Button {

        Layout.alignment: Qt.AlignHCenter
        objectName: "tryRest"
        visible: panel.canTryRest
        text: qsTr("Try the Rest")
        onClicked: panel.tryRest()
    }

    Repeater {
        model: panel.copyTitles

        delegate: Button {

            Layout.alignment: Qt.AlignHCenter
            required property string modelData
            required property int index

            objectName: "copyFromElsewhere"
            text: modelData
            onClicked: panel.copyFromElsewhere(index)
        }
    }

    Button {

        Layout.alignment: Qt.AlignHCenter
        id: keysButton

        objectName: "useKey"
        visible: panel.keyTitles.length > 0
        enabled: panel.keysMenuEnabled
        text: qsTr("Use a Specific Key…")
        onClicked: keysMenu.open()

        Menu {
            id: keysMenu

            y: keysButton.height

            Instantiator {
                model: panel.keyTitles

                delegate: MenuItem {
                    required property string modelData
                    required property int index

                    text: modelData.replace(/&/g, "&&")
                    onTriggered: panel.useKey(index)
                }

                onObjectAdded: (index, object) => keysMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => keysMenu.removeItem(object)
            }
        }
    }

    CopyButton {

        Layout.alignment: Qt.AlignHCenter
        objectName: "copyDeviceKey"
        visible: panel.deviceKeyLine.length > 0
        title: qsTr("Copy This Computer's Key")
        text: panel.deviceKeyLine
    }

    Button {

        Layout.alignment: Qt.AlignHCenter
        objectName: "keyFromPhone"
        text: qsTr("Get a Key from Another Device")
        onClicked: panel.getKeyFromOtherDevice()
    }
}
