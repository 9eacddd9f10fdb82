import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One snippet as a small button: its name with "return" when it runs, "text.insert" when it only
// types; its help names what it does with the command's first line.
ToolButton {
    id: chip

    property var snippet: ({})

    implicitHeight: 22
    leftPadding: 8
    rightPadding: 8
    topPadding: 2
    bottomPadding: 2
    focusPolicy: Qt.NoFocus
    text: chip.snippet.name || ""
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: chip.snippet.help || ""

    contentItem: RowLayout {
        spacing: 4

        Symbol {
            name: chip.snippet.run === true ? "return" : "text.insert"
            size: 11
            color: Env.colors.text
        }

        Label {
            text: chip.text
            textFormat: Text.PlainText
            font.pixelSize: 11
            maximumLineCount: 1
        }
    }

    background: Rectangle {
        radius: 5
        color: chip.down ? Env.colors.tertiaryFill : (chip.hovered ? Env.colors.secondaryFill : "transparent")
        border.width: 0.5
        border.color: Env.colors.separator
    }
}
