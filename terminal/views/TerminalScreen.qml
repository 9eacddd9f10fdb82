import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Terminal
import Vantle.Snippets

// The screen of one terminal: outside a chat pane a title bar that renames it in place and closes
// it; the snippet bar, the ended bar, the offer to set the daemon up and the problem line above
// the terminal; the terminal itself; the close confirmation; the font size commands; the sheets
// that make a snippet of the selection and fill a snippet in.
Item {
    id: screen

    required property TerminalModel model
    property string serverID
    property bool inChatPane: false
    readonly property alias screenModel: rules
    readonly property alias snippets: snippets
    readonly property alias host: host
    // The zoom commands for the menu bar's Zoom In, Zoom Out and Actual Size.
    readonly property var documentZoom: ({
        zoomIn: function() { rules.zoomIn() },
        zoomOut: function() { rules.zoomOut() },
        actualSize: function() { rules.actualSize() }
    })
    // The window's title while the screen is outside a chat pane.
    readonly property string windowTitle: rules.title

    TerminalScreenModel {
        id: rules

        model: screen.model
        serverID: screen.serverID
    }

    TerminalSnippetsModel {
        id: snippets

        model: screen.model
        serverID: screen.serverID
    }

    Rectangle {
        anchors.fill: parent
        color: Env.colors.terminal
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The title bar: rename in place, close.
        Rectangle {
            objectName: "terminalToolbar"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            visible: !screen.inChatPane
            color: Env.colors.windowBackground

            TerminalTitle {
                objectName: "titleEditor"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                title: rules.title
                subtitle: rules.serverName
                help: qsTr("Rename this terminal")
                onCommitted: text => rules.rename(text)
            }

            ToolButton {
                objectName: "closeTerminalButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                display: AbstractButton.IconOnly
                text: qsTr("Close Terminal")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Close this terminal")
                onClicked: rules.requestClose()

                Symbol {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 14
                    color: Env.colors.text
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Env.colors.separator
            }
        }

        TerminalSnippetBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            visible: !rules.ended
            serverID: screen.serverID
            selection: snippets.selection
            showing: snippets.showing
            onOpenRequested: snippets.openSnippets()
            onUsed: id => snippets.useSnippet(id)
            onTyped: (id, values) => snippets.typeSnippet(id, values)
            onClosed: snippets.showing = false
        }

        // The ended bar.
        Rectangle {
            objectName: "endedBar"
            Layout.fillWidth: true
            Layout.preferredHeight: endedRow.implicitHeight + 16
            visible: rules.ended
            color: Env.colors.card

            RowLayout {
                id: endedRow

                anchors.fill: parent
                anchors.margins: 8
                spacing: 10

                Symbol {
                    name: "stop.circle"
                    size: 14
                    color: Env.colors.secondaryText
                }
                Label {
                    objectName: "endedText"
                    text: rules.endedText
                    textFormat: Text.PlainText
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "reconnectButton"
                    flat: true
                    text: qsTr("Reconnect")
                    visible: rules.isShell
                    onClicked: rules.reconnect()
                }
                Button {
                    objectName: "endedCloseButton"
                    flat: true
                    text: qsTr("Close")
                    palette.buttonText: Env.colors.red
                    onClicked: rules.closeTerminal()
                }
            }
        }

        // The offer to keep terminals running on the server.
        Rectangle {
            objectName: "setUpNotice"
            Layout.fillWidth: true
            Layout.preferredHeight: setUpButton.implicitHeight + 8
            visible: rules.showsSetUp
            color: Env.colors.card

            Button {
                id: setUpButton

                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                font.pixelSize: 11
                palette.buttonText: Env.colors.accent
                text: qsTr("Set up Vantle on this server to keep terminals running")
                onClicked: rules.setUp()
            }
        }

        // The problem line.
        Rectangle {
            objectName: "problemLine"
            Layout.fillWidth: true
            Layout.preferredHeight: problemLabel.implicitHeight + 12
            visible: rules.problem.length > 0
            color: Env.colors.card

            SymbolLabel {
                id: problemLabel

                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "exclamationmark.triangle.fill"
                title: rules.problem
                color: Env.colors.orange
                font.pixelSize: 11
            }
        }

        TerminalHost {
            id: host

            Layout.fillWidth: true
            Layout.fillHeight: true
            model: screen.model
            fontSize: rules.fontSize
            inChatPane: screen.inChatPane
            onSaveSnippet: text => snippets.snippetFromSelection(text)
        }
    }

    // Zoom In also answers Ctrl+=, next to the menu's Ctrl++.
    Shortcut {
        sequences: ["Ctrl+="]
        onActivated: rules.zoomIn()
    }

    Connections {
        target: rules

        function onConfirmingCloseChanged() {
            if (rules.confirmingClose)
                confirmation.open()
            else
                confirmation.close()
        }
    }

    SnippetEditorPopup {
        shown: snippets.editingNew
        snippet: snippets.newSnippet
        onDismissed: snippets.clearNewSnippet()
    }

    SnippetFillPopup {
        shown: snippets.filling
        snippet: snippets.fillingSnippet
        onDone: values => snippets.fillDone(values)
        onDismissed: snippets.clearFilling()
    }

    Dialog {
        id: confirmation

        objectName: "closeConfirmation"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: rules.closeTitle
        onClosed: rules.confirmingClose = false

        Label {
            width: parent.width
            text: rules.closeMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "confirmCloseButton"
                text: qsTr("Close Terminal")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: rules.closeTerminal()
            }
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: rules.confirmingClose = false
            }
        }
    }
}
