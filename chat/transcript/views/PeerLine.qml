import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The header line of a message from or to a connected chat: the other chat's wren before the
// text while the values say so and the context can draw it, else the direction symbol.
Item {
    id: line

    property string text
    property string systemImage
    // {serverID, sessionID} of the other chat, or empty.
    property var far: ({})
    property bool wren: false
    property TranscriptContext context: null
    property color color: Env.colors.secondaryText
    property font font

    readonly property bool showsWren: wren && context !== null && context.peerWren !== null && far.serverID !== undefined

    implicitWidth: showsWren ? wrenLoader.width + wrenRow.spacing + wrenText.implicitWidth : label.implicitWidth
    implicitHeight: showsWren ? wrenRow.implicitHeight : label.implicitHeight

    SymbolLabel {
        id: label

        objectName: "peerLineLabel"
        visible: !line.showsWren
        width: line.width
        title: line.text
        systemImage: line.systemImage
        color: line.color
        font: line.font
    }

    Row {
        id: wrenRow

        visible: line.showsWren
        spacing: 8

        Loader {
            id: wrenLoader

            anchors.verticalCenter: parent.verticalCenter
            active: line.showsWren
            sourceComponent: line.context ? line.context.peerWren : null
            onLoaded: {
                item.serverID = Qt.binding(() => line.far.serverID || "")
                item.sessionID = Qt.binding(() => line.far.sessionID || "")
            }
        }

        Label {
            id: wrenText

            objectName: "peerLineText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, line.width - x)
            text: line.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: line.color
            font: line.font
        }
    }
}
