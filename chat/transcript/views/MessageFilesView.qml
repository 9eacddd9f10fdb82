import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The files attached to a message the user sent, as small chips with their names and sizes.
Column {
    id: files

    // {name, size (text or null)}.
    property var entries: []

    spacing: 6

    Repeater {
        model: files.entries

        delegate: Rectangle {
            required property var modelData
            required property int index

            objectName: "fileChip" + index
            anchors.right: parent.right
            width: Math.min(files.width, chip.implicitWidth + 24)
            height: chip.implicitHeight + 16
            radius: 10
            color: Env.colors.card
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.size ? modelData.name + ", " + modelData.size : modelData.name

            Row {
                id: chip

                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "doc"
                    size: 16
                    color: Env.colors.secondaryText
                }

                Column {
                    anchors.verticalCenter: parent.verticalCenter

                    Label {
                        objectName: "fileName"
                        width: Math.min(implicitWidth, files.width - 60)
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                        color: Env.colors.text
                    }

                    Label {
                        objectName: "fileSize"
                        visible: modelData.size !== undefined && modelData.size !== null
                        text: modelData.size || ""
                        font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                        color: Env.colors.secondaryText
                    }
                }
            }
        }
    }
}
