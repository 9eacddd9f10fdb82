import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Composer

// The long pasted texts waiting in the composer, as chips with a summary and a remove button.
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

                objectName: "paste" + index
                width: content.implicitWidth + 20
                height: content.implicitHeight + 12
                radius: 10
                color: Qt.rgba(Env.colors.secondaryText.r, Env.colors.secondaryText.g, Env.colors.secondaryText.b, 0.12)
                Accessible.name: modelData.accessibleName
                ToolTip.visible: hover.hovered && modelData.preview.length > 0
                ToolTip.text: modelData.preview
                ToolTip.delay: 600

                HoverHandler {
                    id: hover
                }
                Row {
                    id: content

                    anchors.centerIn: parent
                    spacing: 8
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "doc.plaintext"
                        size: 15
                        color: Env.colors.secondaryText
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Label {
                            text: qsTr("Pasted text")
                            font.pointSize: 9
                            font.weight: Font.DemiBold
                            color: Env.colors.text
                        }
                        Label {
                            objectName: "pasteSummary"
                            text: chip.modelData.summary
                            textFormat: Text.PlainText
                            font.pointSize: 8
                            color: Env.colors.secondaryText
                        }
                    }
                    RemoveButton {
                        objectName: "removePaste" + chip.index
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: strip.remove(chip.modelData.id)
                    }
                }
            }
        }
    }
}
