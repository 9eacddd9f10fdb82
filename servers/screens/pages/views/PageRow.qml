import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A labelled row of a page's section: the label at the leading edge and the value pushed to the
// trailing edge, on one line, shortened in the middle, selectable.
RowLayout {
    id: row

    property string label
    property string value
    property bool monospaced: false

    Layout.fillWidth: true
    spacing: 12

    Label {
        text: row.label
        textFormat: Text.PlainText
    }

    TextEdit {
        objectName: "value"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        readOnly: true
        selectByMouse: true
        text: row.value
        textFormat: Text.PlainText
        wrapMode: TextEdit.NoWrap
        clip: true
        color: Env.colors.secondaryText
        selectionColor: Env.colors.accent
        font.family: row.monospaced ? "monospace" : Qt.application.font.family
        font.pixelSize: Qt.application.font.pixelSize
    }
}
