import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ServerSetup

// One line of text exactly as it is (a key line, a command): never wrapped or cut, it scrolls
// sideways; it can be selected and copied.
Flickable {
    id: exact

    property string text
    property font font: Qt.font({ family: Look.fixedFontFamily, pixelSize: 12 })

    implicitHeight: line.implicitHeight
    implicitWidth: line.implicitWidth
    contentWidth: line.implicitWidth
    contentHeight: line.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    TextEdit {
        id: line

        objectName: "exactText"
        text: exact.text
        textFormat: TextEdit.PlainText
        font: exact.font
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.NoWrap
        color: Env.colors.text
        selectionColor: Env.colors.highlight
        selectedTextColor: Env.colors.highlightedText
    }
}
