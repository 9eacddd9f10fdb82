import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The main window: the sidebar beside the detail area.
AppWindow {
    id: window

    objectName: "mainWindow"
    title: qsTr("Vantle")
    width: 1100
    height: 720
    minimumWidth: 720
    minimumHeight: 480

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        Item {
            objectName: "sidebar"
            SplitView.preferredWidth: 260
            SplitView.minimumWidth: 200

            SidebarTint {
                anchors.fill: parent
            }

            SidebarSizing {
                anchors.fill: parent

                SymbolLabel {
                    objectName: "sidebarTitle"
                    x: 16
                    y: 14
                    title: qsTr("Servers")
                    systemImage: "server.rack"
                    color: Env.colors.secondaryText
                    font.pixelSize: Look.sidebarScaled(11, Env.sidebarScale)
                    font.weight: Font.DemiBold
                }
            }
        }

        Item {
            objectName: "detail"
            SplitView.fillWidth: true

            SolidCanvas {
                anchors.fill: parent
            }

            ContentUnavailable {
                objectName: "placeholder"
                anchors.centerIn: parent
                title: qsTr("No Chat Selected")
                systemImage: "bubble.left.and.text.bubble.right"
                description: qsTr("Choose a chat, or a server to start one on.")
            }
        }
    }
}
