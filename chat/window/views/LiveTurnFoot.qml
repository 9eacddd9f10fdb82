import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript
import Vantle.ChatWindow
import Vantle.ChatActions
import Vantle.Looks

// The end of the transcript: the messages on their way, the foot (the working mark), the card
// that asks to connect the agent the chat waits for, the queued and failed messages under it, and
// the bottom marker the reading place knows as "bottom".
Column {
    id: foot

    required property ChatViewModel viewModel
    property real columnX: 0
    property real columnWidth: width
    property real listContentY: 0

    topPadding: spacing
    bottomPadding: 0

    Repeater {
        model: foot.viewModel.pendingAbove

        PendingMessageView {
            required property var modelData

            x: foot.columnX
            width: foot.columnWidth
            message: modelData
            viewModel: foot.viewModel
        }
    }

    WorkingIndicator {
        objectName: "workingIndicator"
        x: foot.columnX
        visible: foot.viewModel.foot === "working"
    }

    // The chat's wren under its last turn; while it is out of sight the toolbar shows it.
    Item {
        id: footWrenRow

        objectName: "chatFootWren"
        x: foot.columnX
        width: foot.columnWidth
        visible: footWren.visible
        implicitHeight: visible ? footWren.implicitHeight + 8 : 0
        readonly property bool shown: foot.viewModel.foot === "wren" && footWren.model.valid
        readonly property real topInView: foot.y + y - foot.listContentY

        ChatFootWren {
            id: footWren

            y: 4
            visible: footWrenRow.shown
            app: foot.viewModel.app
            serverID: foot.viewModel.serverID
            sessionID: foot.viewModel.sessionID
            text: foot.viewModel.footText
        }

        function report() {
            if (shown)
                foot.viewModel.footWrenFrame(topInView, topInView + height)
            else
                foot.viewModel.footWrenGone()
        }
        onTopInViewChanged: report()
        onHeightChanged: report()
        onShownChanged: report()
        Component.onDestruction: foot.viewModel.footWrenGone()
    }

    // What waits for the person in this chat, without a wren.
    Label {
        objectName: "footWaitingText"
        x: foot.columnX
        visible: foot.viewModel.foot === "waiting"
        text: foot.viewModel.footText
        textFormat: Text.PlainText
        color: Env.colors.secondaryText
    }

    ChatAgentToConnect {
        id: toConnect

        app: foot.viewModel.app
        session: foot.viewModel.session
        serverId: foot.viewModel.serverID
        signIns: planSignIns.action
    }
    PlanSignInPresenter {
        id: planSignIns

        width: 0
        height: 0
    }
    Loader {
        objectName: "chatConnectCard"
        x: foot.columnX
        width: Math.min(520, foot.columnWidth)
        active: toConnect.card !== null
        visible: active
        sourceComponent: Item {
            implicitHeight: cardView.implicitHeight + 8

            ConnectAgentCardView {
                id: cardView

                y: 4
                width: parent.width
                card: toConnect.card
            }
        }
    }

    // The last message's turn failed before the agent did anything for it: it can go again.
    Item {
        x: foot.columnX
        width: foot.columnWidth
        visible: foot.viewModel.offersSendAgain
        implicitHeight: visible ? sendAgain.implicitHeight + 8 : 0

        Button {
            id: sendAgain

            objectName: "sendAgain"
            anchors.right: parent.right
            y: 4
            onClicked: foot.viewModel.sendAgain()
            contentItem: SymbolLabel {
                title: qsTr("Send Again")
                systemImage: "arrow.clockwise"
                color: Env.colors.accent
            }
        }
    }

    Repeater {
        model: foot.viewModel.pendingBelow

        PendingMessageView {
            required property var modelData

            x: foot.columnX
            width: foot.columnWidth
            message: modelData
            viewModel: foot.viewModel
        }
    }

    Item {
        id: bottom

        objectName: "bottomMarker"
        width: 1
        height: 1
        readonly property real topInView: foot.y + y - foot.listContentY

        onTopInViewChanged: foot.viewModel.trackRow("bottom", topInView, topInView + height)
    }
}
