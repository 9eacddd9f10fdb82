import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files

// The row above a pane's table: the place menu (this computer, every saved server, a typed
// folder), the folder above, the start folder, the path as clickable steps, a spinner while it
// lists, the administrator badge and Refresh. Orange-tinted while the pane works as administrator.
Rectangle {
    id: header

    required property FilePane pane
    required property PaneCommands commands
    property var servers: []
    signal goTo()

    implicitHeight: row.implicitHeight + 12
    color: pane && pane.inAdminMode ? Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.08)
                                    : "transparent"

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        FilesButton {
            objectName: "placeMenu"
            text: header.commands ? header.commands.placeName : ""
            symbol: header.pane && header.pane.onServer ? "server.rack" : "laptopcomputer"
            onClicked: places.popup()

            Menu {
                id: places

                objectName: "placeMenuItems"

                MenuItem {
                    text: qsTr("This Computer")
                    onTriggered: header.commands.showThisDevice()
                }
                MenuSeparator {}
                Repeater {
                    model: header.servers

                    MenuItem {
                        required property var modelData

                        text: modelData.name
                        enabled: !modelData.header
                        font.bold: modelData.header
                        onTriggered: header.commands.showServer(modelData.id)
                    }
                }
                MenuSeparator {}
                MenuItem {
                    text: qsTr("Go to Folder…")
                    onTriggered: header.goTo()
                }
            }
        }

        FilesButton {
            objectName: "upButton"
            iconOnly: true
            text: qsTr("Enclosing Folder")
            symbol: "chevron.up"
            help: qsTr("The folder above (Ctrl+↑)")
            enabled: header.commands !== null && header.commands.canGoUp
            onClicked: header.commands.goUp()
        }

        FilesButton {
            objectName: "homeButton"
            iconOnly: true
            text: qsTr("Home")
            symbol: "house"
            help: header.pane && header.pane.onServer ? qsTr("The home folder (Ctrl+Shift+H)")
                                                      : qsTr("Where This Computer starts (Ctrl+Shift+H)")
            onClicked: header.commands.goHome()
        }

        ListView {
            id: crumbs

            objectName: "pathBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            orientation: ListView.Horizontal
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: header.commands ? header.commands.crumbs : []
            onCountChanged: positionViewAtEnd()
            onWidthChanged: positionViewAtEnd()

            delegate: Row {
                required property var modelData
                required property int index

                height: crumbs.height
                spacing: 2

                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: index >= 2
                    name: "chevron.right"
                    size: 9
                    color: Env.colors.tertiaryText
                }
                FilesButton {
                    objectName: "crumb_" + index
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    onClicked: header.pane.goToPath(modelData.path)
                }
            }
        }

        BusyIndicator {
            objectName: "spinner"
            visible: header.pane !== null && header.pane.loading
            running: visible
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }

        AdminBadge {
            visible: header.pane !== null && header.pane.inAdminMode
            pane: header.pane
            placeName: header.commands ? header.commands.placeName : ""
        }

        FilesButton {
            objectName: "refreshButton"
            iconOnly: true
            text: qsTr("Refresh")
            symbol: "arrow.clockwise"
            onClicked: header.commands.refresh()
        }
    }
}
