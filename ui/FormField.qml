import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A labelled single-line text field. `text` is the caller's: bind it, and write each edit back
// from edited(text). With `monospaced` the value and the prompt are fixed-width; the label never is.
Control {
    id: root

    property string label
    property alias text: field.text
    property string prompt
    property bool monospaced: false
    // The label's width, so that the fields of a form start at one x; its own width when 0.
    property real labelWidth: 0
    readonly property alias field: field
    signal edited(string text)

    padding: 0

    contentItem: RowLayout {
        spacing: 12

        Label {
            objectName: "label"
            Layout.preferredWidth: root.labelWidth > 0 ? root.labelWidth : implicitWidth
            text: root.label
            textFormat: Text.PlainText
            font.family: root.font.family
            font.pixelSize: root.font.pixelSize
            visible: root.label.length > 0
        }

        TextField {
            id: field

            objectName: "field"
            Layout.fillWidth: true
            placeholderText: root.prompt
            font.family: root.monospaced ? Look.fixedFontFamily : root.font.family
            font.pixelSize: root.font.pixelSize
            selectByMouse: true
            onTextEdited: root.edited(text)
        }
    }
}
