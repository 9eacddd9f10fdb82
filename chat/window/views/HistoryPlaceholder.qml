import QtQuick
import QtQuick.Controls
import Vantle.ChatWindow

// Stands in for the transcript while its history is on the way; a spinner shows only when that
// takes long.
Item {
    id: placeholder

    required property ChatViewModel viewModel

    BusyIndicator {
        objectName: "historySpinner"
        anchors.centerIn: parent
        width: 20
        height: 20
        running: placeholder.viewModel.paging.historySlow
        visible: running
    }

    Component.onCompleted: viewModel.historyWaitStarted()
}
