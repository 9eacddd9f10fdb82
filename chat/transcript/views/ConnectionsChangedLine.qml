import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The line that tells that the chat's connections changed: after the wrens of up to three chats
// it gained (while chats wear wrens and the context draws them), else after the link symbol.
Item {
    id: line

    property var values: ({})
    property TranscriptContext context: null
    readonly property var ends: values.ends || []
    readonly property bool showsWrens: ends.length > 0 && context !== null && context.peerWren !== null
    readonly property var captionFont: Look.scaledFont("caption", Env.chatTextScale)

    objectName: "connectionsLine"
    implicitWidth: showsWrens ? wrens.implicitWidth : plain.implicitWidth
    implicitHeight: showsWrens ? wrens.implicitHeight : plain.implicitHeight

    SymbolLabel {
        id: plain

        objectName: "connectionsText"
        visible: !line.showsWrens
        title: line.values.text || ""
        systemImage: "link"
        color: Env.colors.secondaryText
        font.pixelSize: line.captionFont.pixelSize
    }

    Row {
        id: wrens

        visible: line.showsWrens
        spacing: 8

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Repeater {
                model: line.showsWrens ? line.ends : []

                delegate: Loader {
                    required property var modelData

                    objectName: "gainedWren"
                    sourceComponent: line.context.peerWren
                    onLoaded: {
                        item.serverID = modelData.serverID
                        item.sessionID = modelData.sessionID
                        item.side = 20
                    }
                }
            }
        }

        Label {
            objectName: "connectionsLineText"
            anchors.verticalCenter: parent.verticalCenter
            text: line.values.text || ""
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
            font.pixelSize: line.captionFont.pixelSize
        }
    }
}
