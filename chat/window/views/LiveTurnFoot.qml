import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript
import Vantle.ChatWindow

// The end of the transcript: the messages on their way, the foot (the working mark), the queued
// and failed messages under it, and the bottom marker the reading place knows as "bottom".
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
