import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// A server's colour choices as tiles previewing its icon: Automatic, the named colours, the
// custom colours in use and "Any Color". A choice is saved at once and its tile marked.
ScrollView {
    id: grid

    property AppModel app
    property string serverID

    signal customRequested()

    objectName: "colorGrid"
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
            choice: choices.automaticColor
            caption: qsTr("Automatic")
            onClicked: choices.chooseColor("")
        }

        Label {
            text: qsTr("Colors")
            font.bold: true
        }

        Flow {
            objectName: "namedColors"
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: choices.namedColors

                ChoiceTile {
                    required property var modelData

                    choice: modelData
                    onClicked: choices.chooseColor(modelData.id)
                }
            }
        }

        Label {
            objectName: "yourColors"
            visible: choices.customColors.length > 0
            text: qsTr("Your Colors")
            font.bold: true
        }

        Flow {
            Layout.fillWidth: true
            visible: choices.customColors.length > 0
            spacing: 8

            Repeater {
                model: choices.customColors

                ChoiceTile {
                    required property var modelData

                    choice: modelData
                    onClicked: choices.chooseColor(modelData.id)
                }
            }
        }

        RowLayout {
            spacing: 10

            Label {
                text: qsTr("Any Color")
                font.bold: true
            }

            AbstractButton {
                objectName: "anyColor"
                implicitWidth: 44
                implicitHeight: 24
                Accessible.name: qsTr("Custom color")
                onClicked: grid.customRequested()

                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    color: choices.baseColor || "gray"
                    border.width: 0.5
                    border.color: Env.colors.separator
                }
            }
        }

        Item {
            Layout.preferredHeight: 16
        }
    }
}
