import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A recovery code in large fixed-width type, in its two lines of groups, each shrunk (to no less
// than 0.6 of the size) to fit the width; selectable, and read out character by character.
Item {
    id: display

    property var lines: []
    property string spoken
    property real size: 24

    // The size at which the longer line fits the width.
    readonly property real fitted: {
        const widest = Math.max(first.advanceWidth, second.advanceWidth)
        if (width <= 0 || widest <= 0)
            return size
        return Math.max(size * 0.6, Math.min(size, size * width / widest))
    }

    implicitWidth: Math.max(line0.implicitWidth, line1.implicitWidth)
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Recovery code")
    Accessible.description: display.spoken

    TextMetrics {
        id: first

        font.family: Look.fixedFontFamily
        font.pixelSize: display.size
        font.weight: Font.DemiBold
        text: display.lines.length > 0 ? display.lines[0] : ""
    }
    TextMetrics {
        id: second

        font.family: Look.fixedFontFamily
        font.pixelSize: display.size
        font.weight: Font.DemiBold
        text: display.lines.length > 1 ? display.lines[1] : ""
    }

    Column {
        id: column

        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6

        TextEdit {
            id: line0

            objectName: "codeLine0"
            anchors.horizontalCenter: parent.horizontalCenter
            text: first.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font.family: Look.fixedFontFamily
            font.pixelSize: display.fitted
            font.weight: Font.DemiBold
            color: Env.colors.text
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
        }
        TextEdit {
            id: line1

            objectName: "codeLine1"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            text: second.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font.family: Look.fixedFontFamily
            font.pixelSize: display.fitted
            font.weight: Font.DemiBold
            color: Env.colors.text
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
        }
    }
}
