import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.ServerAccess
import Vantle.ServerSetup

// A server's page in the main window's detail area: its name and tags, the way the app logs in
// to it, its AI section (daemon, agents, sandbox, removal), the daemon's updates, hiding SSH keys
// from agents, the keys its login accepts, and the API keys its daemon holds.
ScrollView {
    id: page

    required property string serverID
    property string serverName
    // The app model the sections work on.
    property QtObject app

    // "Set Up Agents": the main window presents the server's Set Up sheet.
    signal setUp()

    objectName: "serverPage"
    contentWidth: availableWidth

    ColumnLayout {
        width: page.availableWidth
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 12

            Label {
                objectName: "serverPageTitle"
                Layout.fillWidth: true
                text: page.serverName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            // Not for a Windows server while no daemon for Windows is carried.
            Button {
                objectName: "setUpAgents"
                visible: !aiSection.windowsOnly
                contentItem: SymbolLabel {
                    title: qsTr("Set Up Agents")
                    systemImage: "wrench.and.screwdriver"
                    color: Env.colors.text
                }
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Install what agents need on %1").arg(page.serverName)
                onClicked: page.setUp()
            }
        }

        ServerTagsEditor {
            objectName: "serverTagsEditor"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            serverID: page.serverID
        }

        ServerAISection {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            ai: ServerAISectionModel {
                id: aiSection

                app: page.app
                serverId: page.serverID
            }
            daemonRow: ServerDaemonRowModel {
                app: page.app
                serverId: page.serverID
            }
        }

        ServerDaemonUpdateSection {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            updates: ServerDaemonUpdateModel {
                app: page.app
                serverId: page.serverID
            }
        }

        ServerSSHKeysSection {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            keys: ServerSSHKeysModel {
                app: page.app
                serverId: page.serverID
            }
        }

        LogInWithPicker {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            methods: LogInWithPickerModel {
                app: page.app
                serverId: page.serverID
            }
        }

        ServerAccessSection {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            access: ServerAccessModel {
                app: page.app
                serverId: page.serverID
            }
        }

        ServerApiKeysSection {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            keys: ServerApiKeysModel {
                app: page.app
                serverId: page.serverID
            }
        }
    }
}
