import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript
import Vantle.ChatWindow
import Vantle.ChatActions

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
