import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// A row of a symbol and a sliding title, with an optional caption after it: the sidebar's rows
// of terminals, browser entries, port forwards and the draft chat.
Item {
    id: simpleRow

    property string symbol
    property string title
    property string caption
    property bool hovering: false
    property real rowScale: Env.sidebarScale
    property color symbolColor: Env.colors.accent
    property color primaryColor: Env.colors.text
    property color secondaryColor: Env.colors.secondaryText
    // A green dot after the title (a forward that is on).
    property bool onDot: false
    // When set, how long ago the thing changed, at the row's end (terminals).
    property var date: undefined
    property color tertiaryColor: secondaryColor
    // The row's tooltip.
    property string help
    // An ask waiting for the person on the row's page: a dot over the symbol's top trailing corner.
    property bool waiting: false

    implicitHeight: line.implicitHeight
    implicitWidth: 200

    RowLayout {
        id: line
        width: parent.width
        spacing: 8

        Symbol {
            id: symbol

            objectName: "rowSymbol"
            // As wide as the chat rows' marks, without stretching the symbol.
            Layout.leftMargin: 2 * simpleRow.rowScale
            Layout.rightMargin: 2 * simpleRow.rowScale
            name: simpleRow.symbol
            size: 12 * simpleRow.rowScale
            color: simpleRow.symbolColor

            WaitingDot {
                objectName: "rowWaitingDot"
                visible: simpleRow.waiting
                x: symbol.width - width / 2 + 2
                y: -height / 2 - 2
            }
        }

        SidebarTitle {
            objectName: "rowTitle"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.minimumWidth: 0
            text: simpleRow.title
            hovering: simpleRow.hovering
            color: simpleRow.primaryColor
            font.pixelSize: Look.scaledFont("body", simpleRow.rowScale).pixelSize
        }

        Rectangle {
            Layout.preferredWidth: 6
            Layout.preferredHeight: 6
            radius: 3
            visible: simpleRow.onDot
            color: SidebarLook.color("green", Env.dark, Env.colors.accent, Env.colors.secondaryText)
        }

        Label {
            objectName: "rowCaption"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            visible: text.length > 0
            text: simpleRow.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: simpleRow.secondaryColor
            font.pixelSize: Look.scaledFont("caption", simpleRow.rowScale).pixelSize
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }

        Label {
            objectName: "rowTime"
            visible: text.length > 0
            text: timeLoader.item ? timeLoader.item.text : ""
            textFormat: Text.PlainText
            color: simpleRow.tertiaryColor
            font.pixelSize: Look.scaledFont("caption2", simpleRow.rowScale).pixelSize
        }
    }

    // Made only for rows that show a time.
    Loader {
        id: timeLoader
        active: simpleRow.date !== undefined && simpleRow.date !== null
        sourceComponent: RowTime {
            date: simpleRow.date
        }
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && simpleRow.help.length > 0
    ToolTip.text: simpleRow.help
    ToolTip.delay: 800
}
