import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The line under the controls: the last failed choice, or the note about changed keys with Undo.
Item {
    id: line

    required property ChoiceNoteModel note

    readonly property bool shown: note.kind.length > 0

    objectName: "choiceNote"
    visible: opacity > 0
    opacity: shown ? 1 : 0
    implicitHeight: shown ? row.implicitHeight + 4 : 0
    Behavior on opacity { NumberAnimation { duration: Env.reduceMotion ? 0 : 150 } }

    Row {
        id: row
        x: 6
        y: 4
        width: line.width - 12
        spacing: 8

        Symbol {
            id: mark
            name: line.note.symbol
            size: 11
            color: line.note.kind === "problem" ? Env.colors.orange : Env.colors.secondaryText
        }
        Label {
            objectName: "noteText"
            width: row.width - mark.width - undo.width - close.width - 3 * row.spacing
            text: line.note.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: line.note.kind === "problem" ? Env.colors.orange : Env.colors.secondaryText
        }
        Button {
            id: undo
            objectName: "noteUndo"
            visible: line.note.kind === "key"
            width: visible ? implicitWidth : 0
            flat: true
            text: qsTr("Undo")
            font.pixelSize: 11
            font.weight: Font.DemiBold
            onClicked: line.note.undo()
        }
        AbstractButton {
            id: close
            objectName: "noteClose"
            width: 16
            height: 16
            Accessible.name: qsTr("Close")
            onClicked: line.note.close()
            contentItem: Symbol {
                name: "xmark"
                size: 10
                color: Env.colors.secondaryText
            }
        }
    }
}
