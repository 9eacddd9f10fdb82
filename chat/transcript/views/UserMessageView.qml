import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A message typed in this chat, against the trailing edge and never closer than 48 points to the
// leading one: the repeat and goal labels when they apply, its pictures, its files, then one block
// per text part (the first typed, the others pasted).
Item {
    id: view

    property var values: ({})
    property var marks: null
    property TranscriptContext context: null
    // The message's id: a view handed another message closes the long texts the reader opened.
    property string itemId
    readonly property real maxWidth: Math.max(0, width - 48)

    implicitHeight: column.implicitHeight

    Column {
        id: column

        anchors.right: parent.right
        width: view.maxWidth
        spacing: 4

        // The labels, pictures and files a message has only at times are made when it has them.
        Loader {
            anchors.right: parent.right
            active: view.values.repeat !== undefined && view.values.repeat !== null
            visible: active
            sourceComponent: SymbolLabel {
                objectName: "repeatLabel"
                title: view.values.repeat || ""
                systemImage: "arrow.clockwise"
                color: Env.colors.secondaryText
                font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
            }
        }

        Loader {
            anchors.right: parent.right
            active: view.values.goal !== undefined && view.values.goal !== null
            visible: active
            sourceComponent: SymbolLabel {
                objectName: "goalLabel"
                title: view.values.goal || ""
                systemImage: "flag.fill"
                color: Env.colors.accent
                font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
            }
        }

        Loader {
            width: parent.width
            active: (view.values.pictures || []).length > 0
            visible: active
            sourceComponent: ChatImagesView {
                objectName: "userPictures"
                trailing: true
                pictures: view.values.pictures || []
                context: view.context
            }
        }

        Loader {
            width: parent.width
            active: (view.values.files || []).length > 0
            visible: active
            sourceComponent: MessageFilesView {
                objectName: "userFiles"
                entries: view.values.files || []
            }
        }

        // Counted rather than listed: a view handed another message with as many parts keeps
        // its blocks.
        Repeater {
            model: (view.values.texts || []).length

            delegate: UserTextBlock {
                required property int index

                objectName: "userTextBlock" + index
                anchors.right: parent.right
                width: implicitWidth
                part: view.values.texts[index] || ({})
                owner: view.itemId
                marks: view.marks
                maxWidth: column.width
            }
        }
    }
}
