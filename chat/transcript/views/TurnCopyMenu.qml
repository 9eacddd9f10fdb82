import QtQuick
import QtQuick.Controls
import Vantle.Transcript

// The More menu of a turn's copy row: copy the turn as Markdown, or select a part of it in a sheet
// (made the first time it opens).
Menu {
    id: menu

    required property TurnCopyButtons row
    property Popup sheet: null

    MenuItem {
        objectName: "copyMarkdown"
        text: qsTr("Copy as Markdown")
        onTriggered: menu.row.copyMarkdown()
    }

    MenuItem {
        objectName: "selectText"
        text: qsTr("Select Text\u2026")
        onTriggered: {
            if (!menu.sheet)
                menu.sheet = Qt.createComponent("TurnCopySheet.qml").createObject(menu.row, {row: menu.row})
            menu.sheet.open()
        }
    }
}
