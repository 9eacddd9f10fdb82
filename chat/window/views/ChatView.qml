import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatPanes
import Vantle.Reply
import Vantle.Transcript
import Vantle.Composer
import Vantle.ChatWindow
import Vantle.ChatActions
import Vantle.Looks

// One chat on screen: its transcript list (earlier-messages control, the shown stretch of settled
// rows, the live turn with its pending messages and foot), the bar under it (the composer, or the
// archived bar), and above it the place of the chat's toolbar and find bar. The list keeps to the
// latest row while the reader is at the bottom, keeps the reader's place when earlier rows come
// in above, and reopens at the saved reading place; the rules live in ChatViewModel.
Item {
    id: root

    property QtObject session
    property string serverID
    property string serverName
    property bool makesComposer: true
    readonly property alias viewModel: vm
    readonly property alias list: list

    ChatViewModel {
        id: vm

        session: root.session
        serverID: root.serverID
        makesComposer: root.makesComposer
        actionHost: root.actions
    }

    // The chat's connections in its transcript: the other chats' wrens, and the request card's
    // Connect… opening the connect sheet through the window's actions.
    Component {
        id: peerWren

        PeerWren {}
    }
    Binding {
        target: vm.context
        property: "peerWren"
        value: peerWren
    }
    Connections {
        target: vm.context

        function onConnectRequested(serverID, sessionID) {
            if (root.actions)
                root.actions.connectChat(serverID, sessionID)
        }
    }

    // The read mark goes while the chat is on screen and its window is not hidden.
    Binding {
        target: vm.marksRead
        property: "shown"
        value: root.visible && root.Window.window !== null && root.Window.window.visible
    }
    Binding {
        target: vm.marksRead
        property: "background"
        value: root.Window.window !== null && root.Window.window.visibility === Window.Minimized
    }

    // Find in chat: the find over the chat's model, its marks handed to the transcript.
    ChatFindModel {
        id: finding

        session: root.session
        context: vm.context
        paging: vm.paging
    }
    readonly property alias find: finding.find
    // What the menu bar's Find commands reach while this chat's window is in front.
    readonly property var chatFindCommand: finding.find === null || vm.awaitingHistory ? null : ({
        find: () => finding.find.openFind(),
        findNext: () => finding.find.isOpen ? finding.find.next() : finding.find.openFind(),
        findPrevious: () => finding.find.isOpen ? finding.find.previous() : finding.find.openFind(),
        useSelection: () => finding.find.openWithSelection(root.selectedText())
    })
    // The text selected in this view's window: the focused text's selection, "" without one.
    function selectedText() {
        const focused = root.Window.window ? root.Window.window.activeFocusItem : null
        return focused && typeof focused.selectedText === "string" ? focused.selectedText : ""
    }

    // The window's action host, when its window has one (the main window's root view); else the
    // chat view's own, shown by its own presenter.
    property SessionActionHost windowActions: null
    readonly property SessionActionHost actions: windowActions ? windowActions : ownActions.host
    ActionHost {
        id: ownActions
    }

    SolidCanvas {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The chat's toolbar, and under it the find bar while find in chat is open.
        ColumnLayout {
            objectName: "chatTopBar"
            Layout.fillWidth: true
            spacing: 0

            ChatToolbar {
                id: toolbar

                objectName: "chatToolbar"
                Layout.fillWidth: true
                session: root.session
                serverID: root.serverID
                serverName: root.serverName
                actionHost: root.actions
                scroll: vm.scroll
                app: vm.app
                onSettingsRequested: if (root.actions && toolbar.model.chatID.length > 0) root.actions.openSettings(root.serverID, toolbar.model.chatID)
                trailing: [
                    ChatTabTray {
                        objectName: "chatTabTray"
                        visible: !toolbar.model.isDraft
                        chatID: toolbar.model.chatID
                        serverID: root.serverID
                        areaWidth: toolbar.width
                        buttonsAtStart: toolbar.buttonsAtStart
                        crowdedAt: toolbar.model.crowdedAt > 0 ? toolbar.model.crowdedAt : -1
                        titleWidth: toolbar.titleTextWidth
                    },
                    ChatPaneLayoutButtons {
                        visible: !toolbar.model.isDraft
                        chatID: toolbar.model.chatID
                        serverID: root.serverID
                    }
                ]
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Env.colors.separator
            }
            Loader {
                objectName: "findBarSlot"
                Layout.fillWidth: true
                active: finding.find !== null && finding.find.isOpen
                visible: active
                sourceComponent: ChatFindBar {
                    objectName: "findBar"
                    find: finding.find
                }
            }
        }

        Item {
            id: area

            objectName: "transcriptArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                objectName: "historyPlaceholder"
                anchors.fill: parent
                active: vm.awaitingHistory
                sourceComponent: HistoryPlaceholder {
                    viewModel: vm
                }
            }

            TranscriptColumn {
                id: list

                anchors.fill: parent
                visible: !vm.awaitingHistory
                viewModel: vm
            }

            Label {
                objectName: "emptyPrompt"
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 520)
                visible: vm.emptyPrompt.length > 0
                text: vm.emptyPrompt
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Look.scaledFont("title3", Env.chatTextScale).pixelSize
                color: Env.colors.tertiaryText
            }

            FindingPendingBanner {
                objectName: "findingPendingBanner"
                anchors.top: parent.top
                anchors.topMargin: 8
                anchors.horizontalCenter: parent.horizontalCenter
                question: vm.bannerIsQuestion
                opacity: vm.findingPending ? 1 : 0
                visible: opacity > 0

                Behavior on opacity {
                    NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                }
            }

            LatestButton {
                objectName: "latestButton"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                anchors.horizontalCenter: parent.horizontalCenter
                shown: vm.scroll.showingLatest
                onClicked: vm.goToLatest()
            }
        }

        ChatBottomBar {
            objectName: "chatBottomBar"
            Layout.fillWidth: true
            viewModel: vm
        }
    }

    Loader {
        objectName: "actionPresenter"
        anchors.fill: parent
        active: root.windowActions === null && ownActions.host !== null
        sourceComponent: SessionActionPresenter {
            host: ownActions.host
        }
    }

    // "Open this link?" (or file) for the links and files of this chat's replies, over the window.
    LinkPrompt {
        parent: Overlay.overlay
    }
}
