import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// A Markdown table of a reply: columns as wide as their widest cell, long cells wrapping, spare
// width spread so the table fills the reply's width; a header row in semibold above a full rule,
// body rows between half-opacity rules; sideways scrolling when even narrow wrapping cannot fit.
// Every cell is selectable text with its inline marks and links, and its own find leaf. A large
// table's rows are each one text, its cells padded to their columns (see TableData).
Item {
    id: view

    property var table
    property string blockKey: Env.markdownBlockKey
    property var marks: null
    // Where the reply shows, for the links in the cells (see ReplyLinks.open).
    property var where: ({})

    // A secondary click on a link in a cell: the reply shows its menu.
    signal menuAsked(string link)
    readonly property real bodySize: Math.round(DisplaySizes.systemFontSize * Env.markdownZoom)

    implicitHeight: scroller.implicitHeight

    TableData {
        id: tableData

        objectName: "tableData"

        table: view.table
        fontSize: view.bodySize
        dark: Env.dark
        offeredWidth: view.width
        key: view.blockKey
    }

    Flickable {
        id: scroller

        objectName: "tableScroll"
        width: view.width
        implicitHeight: grid.implicitHeight + 4 + (tableData.scrolls ? 6 : 0)
        height: implicitHeight
        contentWidth: Math.max(width, tableData.tableWidth)
        contentHeight: grid.implicitHeight + 4
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: tableData.scrolls
        clip: true

        ScrollBar.horizontal: ScrollBar { policy: tableData.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        Column {
            id: grid

            objectName: "tableGrid"
            y: 2
            width: tableData.tableWidth

            Repeater {
                model: tableData.rows

                delegate: Column {
                    id: rowView

                    required property var modelData
                    required property int index

                    width: grid.width

                    // A compact table's row: its cells as one text, padded to their columns.
                    Loader {
                        active: tableData.compact
                        width: grid.width

                        sourceComponent: ReplyRunText {
                            objectName: "tableRowText"
                            width: grid.width
                            wrapMode: TextEdit.NoWrap
                            run: rowView.modelData.run
                            marks: view.marks
                            where: view.where
                            onMenuAsked: function(link) { view.menuAsked(link) }
                            font.pixelSize: view.bodySize
                        }
                    }

                    Row {
                        spacing: 16

                        // Cells are kept by column, so a changed row hands its cells new runs
                        // instead of making them again.
                        Repeater {
                            model: tableData.compact ? 0 : rowView.modelData.cells.length

                            delegate: ReplyRunText {
                                required property int index
                                readonly property var cell: rowView.modelData.cells[index] || ({})

                                objectName: "tableCell"
                                width: tableData.columnWidths[index] || 0
                                run: cell.run
                                leaf: cell.leaf || ""
                                marks: view.marks
                                where: view.where
                                onMenuAsked: function(link) { view.menuAsked(link) }
                                font.pixelSize: view.bodySize
                                font.weight: rowView.modelData.header ? Font.DemiBold : Font.Normal
                                horizontalAlignment: tableData.alignments[index] === "center" ? TextEdit.AlignHCenter
                                                   : tableData.alignments[index] === "right" ? TextEdit.AlignRight
                                                   : TextEdit.AlignLeft
                            }
                        }
                    }

                    Item {
                        width: grid.width
                        height: rowView.modelData.ruleOpacity > 0 ? 17 : 0
                        visible: rowView.modelData.ruleOpacity > 0

                        Rectangle {
                            objectName: "tableRule"
                            y: 8
                            width: parent.width
                            height: 1
                            color: Env.colors.separator
                            opacity: rowView.modelData.ruleOpacity
                        }
                    }
                }
            }
        }
    }
}
