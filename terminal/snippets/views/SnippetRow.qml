import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One snippet in a list: its name ("Untitled" without one), a mark when it runs right away, where
// it is offered, and the first two lines of its command.
ColumnLayout {
    id: row

    // A snippet as the snippet models give it.
    property var snippet: ({})

    spacing: 3

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 6

        Label {
            objectName: "rowName"
            Layout.fillWidth: true
            text: row.snippet.shownName || ""
            textFormat: Text.PlainText
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Symbol {
            objectName: "runsMark"
            visible: row.snippet.run === true
            name: "return"
            size: 10
            color: Env.colors.secondaryText

            HoverHandler {
                id: markHover
            }
            ToolTip.visible: markHover.hovered
            ToolTip.text: qsTr("Runs right away")
        }

        Label {
            objectName: "rowSummary"
            Layout.leftMargin: 6
            Layout.maximumWidth: 180
            text: row.snippet.summary || ""
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Env.colors.tertiaryText
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Label {
        objectName: "rowCommand"
        Layout.fillWidth: true
        Layout.bottomMargin: 2
        text: row.snippet.command || ""
        textFormat: Text.PlainText
        font.family: Look.fixedFontFamily
        font.pixelSize: 11
        color: Env.colors.secondaryText
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
