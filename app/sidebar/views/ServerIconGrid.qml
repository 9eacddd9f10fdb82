import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// A server's icon choices as tiles previewing its icon: Automatic, the symbols and the logos. A
// choice is saved at once and its tile marked.
ScrollView {
    id: grid

    property AppModel app
    property string serverID

    objectName: "iconGrid"
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    ServerLookChoices {
        id: choices

        app: grid.app
        serverID: grid.serverID
    }

    ColumnLayout {
        width: grid.availableWidth - 32
        x: 16
        y: 16
        spacing: 14

        ChoiceTile {
            choice: choices.automaticIcon
            caption: choices.automaticCaption
            onClicked: choices.chooseIcon("")
        }

        Label {
            text: qsTr("Symbols")
            font.bold: true
        }

        Flow {
            objectName: "symbols"
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: choices.symbols

                ChoiceTile {
                    required property var modelData

                    choice: modelData
                    onClicked: choices.chooseIcon(modelData.id)
                }
            }
        }

        Label {
            text: qsTr("Logos")
            font.bold: true
        }

        Flow {
            objectName: "logos"
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: choices.logos

                ChoiceTile {
                    required property var modelData

                    choice: modelData
                    onClicked: choices.chooseIcon(modelData.id)
                }
            }
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Logos are their owners' trademarks. Most are from Simple Icons, which gives them away free (CC0).")
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }

        Item {
            Layout.preferredHeight: 16
        }
    }
}
