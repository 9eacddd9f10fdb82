import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The terminal's title in its title bar, renamed in place: a click turns it into a field holding
// the title selected; Return or leaving the field commits, Escape cancels. Under it, the server.
Column {
    id: editor

    property string title
    property string subtitle
    property string help
    property bool editing: false

    // The text as typed; the screen trims it.
    signal committed(string text)

    function finish(keep) {
        if (!editor.editing)
            return
        editor.editing = false
        if (keep && field.text !== editor.title)
            editor.committed(field.text)
    }

    spacing: 0

    Label {
        objectName: "terminalTitle"
        visible: !editor.editing
        text: editor.title
        textFormat: Text.PlainText
        font.bold: true
        elide: Text.ElideRight
        width: Math.min(implicitWidth, 360)

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            ToolTip.visible: containsMouse && editor.help.length > 0
            ToolTip.text: editor.help
            hoverEnabled: true
            onClicked: {
                field.text = editor.title
                editor.editing = true
                field.forceActiveFocus()
                field.selectAll()
            }
        }
    }

    TextField {
        id: field

        objectName: "terminalTitleField"
        visible: editor.editing
        width: 260
        onAccepted: editor.finish(true)
        onActiveFocusChanged: if (!activeFocus) editor.finish(true)
        Keys.onEscapePressed: editor.finish(false)
    }

    Label {
        objectName: "terminalSubtitle"
        text: editor.subtitle
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Env.colors.secondaryText
        visible: text.length > 0
    }
}
