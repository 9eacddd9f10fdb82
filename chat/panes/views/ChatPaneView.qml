import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Terminal
import Vantle.Documents
import Vantle.ChatPanes

// The pane's front tab: the note Run in Terminal left (while there is one), then the terminal,
// Files view or page. Another front tab gets a fresh view.
Rectangle {
    id: pane

    property ChatPaneModel model
    property bool paneOnly: false
    property Component filesComponent: null
    property url pageSource
    readonly property var front: model ? model.front : ({})
    // The zoom commands of the front tab (a document or a terminal) for the menu bar.
    readonly property var documentZoom: detail.item && detail.item.documentZoom !== undefined ? detail.item.documentZoom : null

    objectName: "chatPaneView"
    color: Env.colors.windowBackground
    clip: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "paneNote"
            Layout.fillWidth: true
            visible: pane.model.note.length > 0
            implicitHeight: visible ? noteRow.implicitHeight + 20 : 0
            color: Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.12)

            RowLayout {
                id: noteRow

                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                Symbol {
                    Layout.alignment: Qt.AlignTop
                    name: "doc.on.clipboard"
                    size: 13
                    color: Env.colors.text
                }
                Label {
                    objectName: "paneNoteText"
                    Layout.fillWidth: true
                    text: pane.model.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.text
                }
                ToolButton {
                    objectName: "dismissNote"
                    Layout.alignment: Qt.AlignTop
                    flat: true
                    Accessible.name: qsTr("Dismiss")
                    ToolTip.text: qsTr("Dismiss")
                    contentItem: Symbol { name: "xmark"; size: 10; color: Env.colors.secondaryText }
                    onClicked: pane.model.dismissNote()
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            visible: pane.model.note.length > 0
            color: Env.colors.separator
        }

        Loader {
            id: detail

            objectName: "paneDetail"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 0.5
            // The front tab's id is the view's identity: another tab makes a fresh view.
            property string shownID: ""
            sourceComponent: pane.front.kind === "terminal" ? terminalTab
                             : pane.front.kind === "files" ? (pane.filesComponent ? pane.filesComponent : filesTab)
                             : pane.front.kind === "browser" ? pageTab
                             : null
            // A Files view from the host stands beside the chat: it learns the chat, whether the
            // pane has the whole window, then the view to show.
            onLoaded: {
                if (item && pane.front.kind === "files" && pane.filesComponent) {
                    item.inChatPane = true
                    item.chatID = Qt.binding(function() { return pane.model.chatID })
                    item.chatServerID = Qt.binding(function() { return pane.model.serverID })
                    item.chatPaneExpanded = Qt.binding(function() { return pane.paneOnly })
                    item.itemID = pane.front.itemID
                }
            }
            Connections {
                target: pane

                function onFrontChanged() {
                    if (pane.front.id !== detail.shownID) {
                        detail.shownID = pane.front.id === undefined ? "" : pane.front.id
                        detail.active = false
                        detail.active = true
                    }
                }
            }
            Component.onCompleted: shownID = pane.front.id === undefined ? "" : pane.front.id
        }
    }

    Component {
        id: terminalTab

        TerminalDetailView {
            objectName: "paneTerminal"
            serverID: pane.front.serverID
            terminalID: pane.front.terminalID
            inChatPane: true
        }
    }

    // A Files tab in a host that gives no Files view: the view's title and folder.
    Component {
        id: filesTab

        Item {
            objectName: "paneFiles"

            ContentUnavailable {
                anchors.centerIn: parent
                title: pane.front.exists ? pane.front.title : qsTr("Files Closed")
                systemImage: "folder"
                description: pane.front.path && pane.front.path.length > 0 ? pane.front.path : "~"
                maximumTextWidth: parent.width - 32
            }
        }
    }

    // A page: a server's document shows itself; a web page is live in the view the windows give,
    // or, where none is given, shows its place, which the app opens in the desktop's browser.
    Component {
        id: pageTab

        Item {
            objectName: "panePage"

            readonly property var documentZoom: paneDocument.visible ? paneDocument.documentZoom : null

            // A server's document shows itself; a web page shows its place.
            DocumentView {
                id: paneDocument

                objectName: "paneDocument"
                anchors.fill: parent
                itemID: pane.front.itemID === undefined ? "" : pane.front.itemID
                visible: document.isDocument
            }

            Loader {
                id: paneLivePage

                objectName: "paneLivePage"
                anchors.fill: parent
                active: !paneDocument.visible && pane.pageSource.toString().length > 0
                Component.onCompleted: {
                    if (pane.pageSource.toString().length > 0)
                        setSource(pane.pageSource, {itemID: pane.front.itemID})
                }
            }

            Column {
                visible: !paneDocument.visible && !paneLivePage.active
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 12

                ContentUnavailable {
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: pane.front.title
                    systemImage: pane.front.symbol
                    description: pane.front.address.length > 0 ? pane.front.address : pane.front.path
                    maximumTextWidth: parent.width
                }
                Button {
                    objectName: "openOutside"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: pane.front.menu.indexOf("openInBrowser") >= 0
                    text: pane.model.openOutsideLabel
                    onClicked: pane.model.openOutside(pane.front.id)
                }
            }
        }
    }
}
