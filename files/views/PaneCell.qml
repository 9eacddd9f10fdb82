import QtQuick
import Vantle.Ui
import Vantle.Files

// One cell of a pane's table: its row's selection colour, and the mouse: a click selects (a slow
// second click on a selected name opens its field), a double click opens, a secondary click opens
// the row menu, and a drag carries the selected rows. The table's delegates put their content in
// it (the name column its symbol, name and rename field; the others one line of text), and only
// what they show is bound, so a cell reused for another row updates little.
Rectangle {
    id: cell

    required property int row
    required property int column
    required property string display
    required property bool isParent
    required property bool dimmed
    required property bool selected
    required property var tableView
    required property PaneTableModel rowsModel
    required property var host
    required property Item dragItem
    // A drag of the rows runs (from this cell).
    property bool dragging: false
    readonly property color textColor: selected && tableView.activeFocus ? Env.colors.onAccent
                                       : column > 0 || dimmed || isParent ? Env.colors.secondaryText
                                       : Env.colors.text

    implicitWidth: 40
    implicitHeight: 24
    color: selected ? (tableView.activeFocus ? Env.colors.accent : Env.colors.secondaryFill)
                    : rowsModel.alternatingRows && row % 2 === 1 ? Env.colors.alternateBase : "transparent"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        drag.target: cell.dragItem
        drag.threshold: 6

        onPressed: event => {
            cell.tableView.forceActiveFocus()
            cell.host.activate()
            cell.rowsModel.mouseHeld = event.button === Qt.LeftButton
            if (event.button === Qt.RightButton) {
                cell.rowsModel.pressRow(cell.row)
                cell.host.openRowMenu(cell.host.pane.selection)
            }
        }
        onReleased: {
            cell.rowsModel.mouseHeld = false
            cell.dragItem.x = 0
            cell.dragItem.y = 0
        }
        onClicked: event => {
            if (event.button !== Qt.LeftButton)
                return
            const selection = cell.host.pane.selection
            const single = selection.length === 1 && selection[0] === cell.rowsModel.rowID(cell.row)
            cell.rowsModel.clickRow(cell.row, event.modifiers)
            if (single && cell.column === 0 && event.modifiers === Qt.NoModifier)
                cell.rowsModel.nameClicked(cell.row)
        }
        onDoubleClicked: cell.host.commands.openRows([cell.rowsModel.rowID(cell.row)])
        onPositionChanged: {
            if (drag.active && !cell.dragging) {
                cell.dragging = true
                cell.rowsModel.pressRow(cell.row)
                cell.host.startDrag(cell, cell.rowsModel.rowID(cell.row))
                cell.dragging = false
                cell.rowsModel.mouseHeld = false
                cell.dragItem.x = 0
                cell.dragItem.y = 0
            }
        }
    }
}
