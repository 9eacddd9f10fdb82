import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar
import Vantle.ChatWindow
import Vantle.ServerPages

// A server's page in the main window's detail area: its toolbar (the name, renamed in place, over
// its address; Set Up Agents, New Chat, New Terminal and Files) over the page. While it shows, the
// server's link is in use.
Item {
    id: detail

    property string serverID
    property QtObject app
    property Component agentsSection
    property Component advancedSection
    signal setUp()
    signal editConnection()
    signal logIn()

    objectName: "serverDetail"

    ServerPageModel {
        id: page

        app: detail.app
        serverId: detail.serverID
    }

    ServerUse {
        app: detail.app
        serverId: detail.serverID
    }

    CanvasBackground {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "serverToolbar"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 6
            spacing: 8

            InlineTitleEditor {
                objectName: "serverTitle"
                title: page.serverName
                subtitle: page.address
                help: qsTr("Rename this server")
                hasMenu: false
                onCommitted: text => page.rename(text)
            }
            Item {
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "setUpAgents"
                visible: page.setUpShown
                text: qsTr("Set Up Agents")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: page.setUpHelp
                contentItem: SymbolLabel {
                    title: qsTr("Set Up Agents")
                    systemImage: "wrench.and.screwdriver"
                }
                onClicked: detail.setUp()
            }
            Item {
                visible: page.setUpShown
                implicitWidth: 8
            }
            Row {
                spacing: 2

                ToolButton {
                    objectName: "newChat"
                    enabled: page.newChatEnabled
                    display: AbstractButton.IconOnly
                    text: qsTr("New Chat")
                    Accessible.name: text
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: page.newChatHelp
                    contentItem: Symbol {
                        name: "square.and.pencil"
                        size: 16
                        transform: Translate { y: -1 }
                        color: parent.enabled ? Env.colors.text : Env.colors.tertiaryText
                    }
                    onClicked: page.newChat()
                }
                ToolButton {
                    objectName: "newTerminal"
                    enabled: page.linked
                    display: AbstractButton.IconOnly
                    text: qsTr("New Terminal")
                    Accessible.name: text
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: page.terminalHelp
                    contentItem: Symbol {
                        name: "terminal"
                        size: 16
                        color: parent.enabled ? Env.colors.text : Env.colors.tertiaryText
                    }
                    onClicked: page.newTerminal()
                }
                ToolButton {
                    objectName: "files"
                    enabled: page.linked
                    display: AbstractButton.IconOnly
                    text: qsTr("Files")
                    Accessible.name: text
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: page.filesHelp
                    contentItem: Symbol {
                        name: "folder"
                        size: 16
                        color: parent.enabled ? Env.colors.text : Env.colors.tertiaryText
                    }
                    onClicked: page.showFiles()
                }
            }
        }

        ServerPage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            page: page
            app: detail.app
            serverID: detail.serverID
            agentsSection: detail.agentsSection
            advancedSection: detail.advancedSection
            onSetUp: detail.setUp()
            onEditConnection: detail.editConnection()
            onLogIn: detail.logIn()
        }
    }
}
