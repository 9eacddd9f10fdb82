import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One key of the SSH Keys page as a card: its symbol, name and "here" chip, its type and short
// fingerprint, which devices hold its private half and on how many servers it is.
Rectangle {
    id: card

    required property var modelData
    signal clicked()
    signal menuWanted()

    objectName: "keyCard:" + modelData.name
    implicitHeight: Math.max(118, column.implicitHeight + 28)
    radius: 18
    color: Env.colors.card
    Accessible.role: Accessible.Button
    Accessible.name: modelData.name

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Item {
                Layout.preferredWidth: 30
                Layout.preferredHeight: 24

                Symbol {
                    anchors.centerIn: parent
                    name: card.modelData.symbol
                    size: 20
                    color: card.modelData.held ? Env.colors.accent : Env.colors.secondaryText
                }
            }
            Label {
                objectName: "keyName"
                Layout.fillWidth: true
                text: card.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.bold: true
                color: card.modelData.held ? Env.colors.text : Env.colors.secondaryText
            }
            Label {
                objectName: "chip"
                visible: card.modelData.chip.length > 0
                text: card.modelData.chip
                font.pixelSize: 11
                font.weight: Font.Medium
                color: card.modelData.chipTinted ? Env.colors.accent : Env.colors.secondaryText
                leftPadding: 6
                rightPadding: 6
                topPadding: 1
                bottomPadding: 1
                background: Rectangle {
                    radius: height / 2
                    color: card.modelData.chipTinted ? Qt.alpha(Env.colors.accent, 0.15) : Env.colors.quaternaryText
                    opacity: card.modelData.chipTinted ? 1 : 0.35
                }
            }
        }
        Label {
            objectName: "typeLine"
            Layout.fillWidth: true
            text: card.modelData.typeLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: "monospace"
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            SymbolLabel {
                Layout.fillWidth: true
                systemImage: "laptopcomputer.and.iphone"
                title: card.modelData.holderLine
                color: Env.colors.secondaryText
                symbolSize: 12
            }
            SymbolLabel {
                Layout.fillWidth: true
                systemImage: "server.rack"
                title: card.modelData.serverLine
                color: Env.colors.secondaryText
                symbolSize: 12
            }
        }
        Item { Layout.fillHeight: true }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => mouse.button === Qt.RightButton ? card.menuWanted() : card.clicked()
    }
}
