import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.ServerAccess
import Vantle.ServerSetup
import Vantle.Sidebar
import Vantle.ServerPages

// The body of a server's page: its sections in their fixed order. Connection; notices; AI, the
// daemon's updates; what set-up installed; hiding SSH keys; group, tags, colour and icon; this device; the saved
// password; the keys the server accepts; its agents; the API keys its daemon holds; its custom provider.
ScrollView {
    id: body

    required property ServerPageModel page
    required property QtObject app
    // The server, as its own property: the page model's id notifies on every change of the page.
    required property string serverID
    // The agents and advanced sections come from the agents' own module, given by the window.
    property Component agentsSection
    property Component advancedSection
    signal setUp()
    signal editConnection()
    signal logIn()

    objectName: "serverPage"
    contentWidth: availableWidth

    // Laid out once the page has its width: wrapped texts first measured at no width would keep
    // that height.
    Loader {
        x: 16
        width: Math.max(0, body.availableWidth - 32)
        active: body.availableWidth > 32
        sourceComponent: sections
    }

    Component {
        id: sections

    ColumnLayout {
        spacing: 18

        Item {
            implicitHeight: 4
        }

        ConnectionRows {
            page: body.page
            onEditConnection: body.editConnection()
        }

        ServerNoticesSection {
            notices: ServerNoticesModel {
                app: body.app
                serverId: body.serverID
            }
            onSetUp: body.setUp()
        }

        ServerAISection {
            ai: ServerAISectionModel {
                app: body.app
                serverId: body.serverID
            }
            daemonRow: ServerDaemonRowModel {
                app: body.app
                serverId: body.serverID
            }
        }

        ServerDaemonUpdateSection {
            updates: ServerDaemonUpdateModel {
                app: body.app
                serverId: body.serverID
            }
        }

        // Only while connected: the section goes, with what was typed in it, when the link drops.
        Loader {
            Layout.fillWidth: true
            active: body.page.connected
            visible: active
            sourceComponent: ServerInstalledSection {
                installed: ServerInstalledModel {
                    app: body.app
                    serverId: body.serverID
                }
            }
        }

        ServerSSHKeysSection {
            keys: ServerSSHKeysModel {
                app: body.app
                serverId: body.serverID
            }
        }

        ServerTunnelSection {
            app: body.app
            serverID: body.serverID
        }

        FormSection {
            objectName: "groupTagsColorSection"
            header: qsTr("Group, tags and color")

            GroupPicker {
                page: body.page
            }
            // Made again for each server, so that a half-typed tag stays with its page.
            Repeater {
                model: [body.serverID]

                delegate: ServerTagsEditor {
                    required property string modelData

                    objectName: "serverTagsEditor"
                    Layout.fillWidth: true
                    serverID: modelData
                }
            }
            ServerColorPicker {
                app: body.app
                serverID: body.serverID
            }
            ServerIconPicker {
                app: body.app
                serverID: body.serverID
            }
        }

        ThisDeviceRows {
            page: body.page
            app: body.app
            serverID: body.serverID
            onLogIn: body.logIn()
        }

        SavedPasswordRows {
            password: SavedPasswordModel {
                app: body.app
                serverId: body.serverID
            }
        }

        ServerAccessSection {
            access: ServerAccessModel {
                app: body.app
                serverId: body.serverID
            }
        }

        Loader {
            Layout.fillWidth: true
            sourceComponent: body.agentsSection
            onLoaded: {
                item.app = Qt.binding(() => body.app)
                item.serverID = Qt.binding(() => body.serverID)
            }
        }

        ServerApiKeysSection {
            keys: ServerApiKeysModel {
                app: body.app
                serverId: body.serverID
            }
        }

        Loader {
            Layout.fillWidth: true
            Layout.bottomMargin: 24
            sourceComponent: body.advancedSection
            onLoaded: {
                item.app = Qt.binding(() => body.app)
                item.serverID = Qt.binding(() => body.serverID)
            }
        }
    }
    }
}
