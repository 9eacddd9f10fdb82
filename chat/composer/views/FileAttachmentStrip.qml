import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Composer

// The files waiting in the composer: a chip each with its type symbol, name, size and a remove button.
Flickable {
    id: strip

    property var rows: []
    signal remove(string id)

    implicitHeight: line.implicitHeight
    contentWidth: line.width
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: line

        topPadding: 6
        spacing: 8
        Repeater {
            model: strip.rows
            delegate: Rectangle {
                id: chip

                required property var modelData
                required property int index

                objectName: "file" + index
                width: content.implicitWidth + 20
                height: content.implicitHeight + 12
                radius: 10
                color: Env.colors.card
                Accessible.name: modelData.accessibleName

                Row {
                    id: content

                    anchors.centerIn: parent
                    spacing: 6
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: chip.modelData.symbol
                        size: 15
                        color: Env.colors.secondaryText
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            objectName: "fileName"
                            width: Math.min(implicitWidth, 180)
                            text: chip.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            color: Env.colors.text
                        }
                        Label {
                            objectName: "fileSize"
                            text: chip.modelData.size
                            textFormat: Text.PlainText
                            font.pointSize: 8
                            color: Env.colors.secondaryText
                        }
                    }
                    RemoveButton {
                        objectName: "removeFile" + chip.index
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: strip.remove(chip.modelData.id)
                    }
                }
            }
        }
    }
}
