import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// A Markdown table of a reply: columns as wide as their widest cell, long cells wrapping, spare
// width spread so the table fills the reply's width; a header row in semibold above a full rule,
// body rows between half-opacity rules; sideways scrolling when even narrow wrapping cannot fit.
// The table is one selectable text (see TableTextDocument), every cell with its inline marks and
// links and its own find leaf; a selection across cells copies rows of tab-separated cells. A large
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
        readonly property real tableHeight: tableData.compact ? (compactRows.item ? compactRows.item.implicitHeight : 0)
                                                              : edit.implicitHeight
        width: view.width
        implicitHeight: tableHeight + 4 + (tableData.scrolls ? 6 : 0)
        height: implicitHeight
        contentWidth: Math.max(width, tableData.tableWidth)
        contentHeight: tableHeight + 4
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: tableData.scrolls
        clip: true

        // The table as one text. Its pointer handling is that of a reply's text run: a hand over
        // links, a click opening a link once the double-click interval has passed (drawn pressed
        // until then), Alt-click opening it beside the chat, a right-click asking for its menu.
        TextEdit {
            id: edit

            objectName: "tableText"
            readonly property alias filler: filler
            readonly property alias pointer: pointer
            // A selection across cells holds the cells from one to the other: they are drawn
            // selected in place of the run of text the text edit would draw.
            readonly property var selectedCells: selectionEnd > selectionStart && filler.rendering >= 0
                                                 ? filler.selectedCellRects(selectionStart, selectionEnd) : []

            y: 2
            width: tableData.tableWidth
            visible: !tableData.compact
            readOnly: true
            selectByMouse: Env.transcriptSelectable
            activeFocusOnPress: Env.transcriptSelectable
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            font.pixelSize: view.bodySize
            color: Env.colors.text
            selectionColor: selectedCells.length > 0 ? "transparent" : Env.colors.highlight
            selectedTextColor: selectedCells.length > 0 ? Env.colors.text : Env.colors.highlightedText

            // The hand over links, a click that opens a link once a double click is ruled out,
            // Alt-click beside the chat, and a link's menu (as in a reply's text runs).
            ReplyRunPointer {
                id: pointer

                target: edit
                filler: filler
                where: view.where
                onMenuAsked: function(link) { view.menuAsked(link) }
            }

            TableTextDocument {
                id: filler

                objectName: "tableFiller"
                document: edit.textDocument
                rows: tableData.compact ? null : tableData.rows
                columnWidths: tableData.columnWidths
                alignments: tableData.alignments
                dark: Env.dark
                textColor: Env.colors.text
                secondaryColor: Env.colors.secondaryText
                linkColor: Env.colors.accent
                accentColor: Env.colors.accent
            }

            FindHighlighter {
                document: edit.textDocument
                marks: view.marks
                segments: filler.leaves
                matchColor: Env.colors.findMatch
                currentColor: Env.colors.findCurrent
            }

            // The rules under the header and between the rows, where the rows meet.
            TableRules {
                objectName: "tableRules"
                width: edit.width
                height: edit.height
                rules: filler.rules
                color: Env.colors.separator
            }

            Repeater {
                model: edit.selectedCells

                delegate: Rectangle {
                    required property var modelData

                    objectName: "selectedCell"
                    z: -1
                    x: modelData.x
                    y: modelData.y
                    width: modelData.width
                    height: modelData.height
                    color: Env.colors.highlight
                    opacity: 0.4
                }
            }
        }

        // A compact table: each row one text, its cells padded to their columns.
        Loader {
            id: compactRows

            y: 2
            width: tableData.tableWidth
            active: tableData.compact

            sourceComponent: Column {
                Repeater {
                    model: tableData.rows

                    delegate: Column {
                        id: rowView

                        required property var modelData

                        width: compactRows.width

                        ReplyRunText {
                            objectName: "tableRowText"
                            width: compactRows.width
                            wrapMode: TextEdit.NoWrap
                            run: rowView.modelData.run
                            marks: view.marks
                            where: view.where
                            onMenuAsked: function(link) { view.menuAsked(link) }
                            font.pixelSize: view.bodySize
                        }

                        Item {
                            width: compactRows.width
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

    // The sideways scroll bar, made only for a table that scrolls, over the bottom of the table.
    Loader {
        active: tableData.scrolls
        onItemChanged: scroller.ScrollBar.horizontal = item
        sourceComponent: ScrollBar {
            parent: scroller
            policy: ScrollBar.AlwaysOn
        }
    }
}
