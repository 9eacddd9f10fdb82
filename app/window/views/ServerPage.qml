import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.ServerAccess

// A server's page in the main window's detail area: its name and tags, the way the app logs in
// to it, the keys its login accepts, and the API keys its daemon holds. The AI, SSH key and daemon
// update sections come with their own subsystems.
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
