import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A recovery code in large fixed-width type, in its two lines of groups; read out character by
// character.
ColumnLayout {
    id: display

    property var lines: []
    property string spoken
    property real size: 24

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Recovery code")
    Accessible.description: display.spoken

    Repeater {
        model: display.lines

        TextEdit {
            required property string modelData
            required property int index

            objectName: "codeLine" + index
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: display.width
            text: modelData
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font.family: Look.fixedFontFamily
            font.pixelSize: Math.max(display.size * 0.6, Math.min(display.size, display.size * display.width / Math.max(1, implicitWidthAtSize.advanceWidth)))
            font.weight: Font.DemiBold
            color: Env.colors.text
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText

            TextMetrics {
                id: implicitWidthAtSize

                font.family: Look.fixedFontFamily
                font.pixelSize: display.size
                font.weight: Font.DemiBold
                text: modelData
            }
        }
    }
}
