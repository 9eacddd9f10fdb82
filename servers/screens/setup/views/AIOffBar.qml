import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup

// What a chat shows in place of its composer while AI is off on its server.
Item {
    id: bar

    required property AIOffBarModel model

    objectName: "aiOffBar"
    implicitHeight: card.implicitHeight + 18

    Rectangle {
        id: card

        x: 16
        y: 8
        width: bar.width - 32
        implicitHeight: column.implicitHeight + 24
        radius: 20
        color: Env.colors.card

        ColumnLayout {
            id: column

            x: 16
            y: 12
            width: card.width - 32
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Symbol {
                    Layout.alignment: Qt.AlignTop
                    name: "lock.shield"
                    size: 14
                    color: Env.colors.secondaryText
                }
                Label {
                    objectName: "aiOffText"
                    Layout.fillWidth: true
                    text: bar.model.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                }
            }
            RowLayout {
                Layout.fillWidth: true

                Label {
                    objectName: "aiOffProblem"
                    visible: text.length > 0
                    text: bar.model.problem
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "#e8890c"
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Item { Layout.fillWidth: true; visible: bar.model.problem.length === 0 }
                ThemedPrimaryButton {
                    objectName: "turnOnAI"
                    text: qsTr("Turn On AI…")
                    icon.name: "sparkles"
                    onClicked: bar.model.turnOn()
                }
            }
        }
    }
}
