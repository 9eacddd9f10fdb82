import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// What stands between the person and the VPN, under the server's VPN row: the state's title,
// what to do, the numbered steps while the helper waits to be installed, and the card's buttons.
// `card` is ServerVPNModel.card; a button asks for its action by name.
Rectangle {
    id: approvalCard

    property var card: ({})
    property real rowScale: 1
    signal action(string name)

    readonly property color orange: Env.colors.orange

    objectName: "approvalCard"
    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: Qt.rgba(0.91, 0.54, 0.05, 0.10)
    Accessible.role: Accessible.Grouping
    Accessible.name: card.title || ""

    ColumnLayout {
        id: column

        x: 10
        y: 10
        width: parent.width - 20
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Spinner {
                objectName: "cardSpinner"
                visible: (approvalCard.card.icon || "").length === 0
                Layout.alignment: Qt.AlignTop
            }
            Symbol {
                objectName: "cardIcon"
                visible: (approvalCard.card.icon || "").length > 0
                name: approvalCard.card.icon || ""
                size: 13
                color: approvalCard.orange
                Layout.alignment: Qt.AlignTop
            }
            Label {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: approvalCard.card.title || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Look.scaledFont("callout", approvalCard.rowScale).pixelSize
                font.weight: Font.DemiBold
            }
        }

        Label {
            objectName: "cardExplanation"
            Layout.fillWidth: true
            visible: text.length > 0
            text: approvalCard.card.explanation || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: approvalCard.card.quietExplanation ? Env.colors.secondaryText : palette.windowText
            font.pixelSize: Look.scaledFont("caption", approvalCard.rowScale).pixelSize
        }

        Repeater {
            model: approvalCard.card.steps || []

            RowLayout {
                required property var modelData

                objectName: "step" + modelData.id
                Layout.fillWidth: true
                spacing: 10

                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 18
                    implicitHeight: 18
                    radius: 9
                    color: palette.highlight

                    Text {
                        anchors.centerIn: parent
                        text: modelData.id
                        color: "white"
                        font.bold: true
                        font.pixelSize: Look.scaledFont("caption", approvalCard.rowScale).pixelSize
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Look.scaledFont("caption", approvalCard.rowScale).pixelSize
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            visible: (approvalCard.card.buttons || []).length > 0
            spacing: 8

            Repeater {
                model: approvalCard.card.buttons || []

                Loader {
                    required property var modelData

                    sourceComponent: modelData.primary ? primaryButton : plainButton
                    onLoaded: {
                        item.text = modelData.text
                        item.objectName = modelData.action + "Button"
                        item.clicked.connect(() => approvalCard.action(modelData.action))
                    }
                }
            }

            Row {
                visible: approvalCard.card.waiting || false
                height: 24
                spacing: 6

                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    objectName: "cardWaiting"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Waiting for you to allow it…")
                    color: Env.colors.secondaryText
                    font.pixelSize: Look.scaledFont("caption", approvalCard.rowScale).pixelSize
                }
            }
        }
    }

    Component {
        id: primaryButton
        ThemedPrimaryButton {}
    }
    Component {
        id: plainButton
        Button {}
    }
}
