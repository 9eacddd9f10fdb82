import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup

// Commands for somebody to run, monospaced and selectable, with a button that copies them as
// they are.
ColumnLayout {
    id: block

    property string commands

    Layout.fillWidth: true
    spacing: 6

    TextEdit {
        objectName: "commandsText"
        Layout.fillWidth: true
        text: block.commands
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        font.family: Look.fixedFontFamily
        font.pixelSize: 11
        color: Env.colors.text
        selectionColor: Env.colors.highlight
        selectedTextColor: Env.colors.highlightedText
    }
    CopyButton {
        objectName: "copyCommands"
        title: qsTr("Copy Commands")
        text: block.commands
    }
}
