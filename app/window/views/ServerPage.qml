import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.ServerAccess
import Vantle.ServerSetup
import Vantle.ChatActions

// A server's page in the main window's detail area: its name and tags, the way the app logs in
// to it, its AI section (daemon, agents, sandbox, removal), the daemon's updates, hiding SSH keys
// from agents, the keys its login accepts, and the API keys its daemon holds.
ScrollView {
    id: page

    required property string serverID
    property string serverName
    // The app model the sections work on.
    property QtObject app

    objectName: "serverPage"
    contentWidth: availableWidth

    ColumnLayout {
        width: page.availableWidth
        spacing: 18

        Label {
            objectName: "serverPageTitle"
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: page.serverName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 22
            font.weight: Font.DemiBold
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

        ServerPageAgents { Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24; app: page.app; serverID: page.serverID }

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

        ServerPageAdvanced { Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.bottomMargin: 24; app: page.app; serverID: page.serverID }
    }
}
