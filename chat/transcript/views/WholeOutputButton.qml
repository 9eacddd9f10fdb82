import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// Fetches the whole output of a tool call that the daemon shortened: a small progress indicator
// while the chat model fetches it, else the "Show all" capsule.
Item {
    id: root

    property var seq
    property TranscriptContext context
    readonly property bool loading: context !== null && seq !== undefined && seq !== null
                                    && (context.session, loadingRevision, context.loadingWhole(seq))
    property int loadingRevision: 0

    implicitWidth: loading ? busy.implicitWidth : capsule.implicitWidth
    implicitHeight: capsule.implicitHeight

    Connections {
        target: root.context
        function onLoadingWholeChanged() { root.loadingRevision++ }
    }

    BusyIndicator {
        id: busy

        objectName: "wholeOutputProgress"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.loading
        running: visible
        implicitWidth: 16
        implicitHeight: 16
    }

    CapsuleButton {
        id: capsule

        objectName: "wholeOutputButton"
        visible: !root.loading
        title: qsTr("Show all")
        systemImage: "arrow.up.left.and.arrow.down.right"
        help: qsTr("The output was cut short. Show all of it.")
        onClicked: if (root.context && root.seq !== undefined && root.seq !== null) root.context.fetchWhole(root.seq)
    }
}
