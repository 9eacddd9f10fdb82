import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// Under the last reply of a finished turn: copy all its replies as plain text, or from the More
// menu as Markdown, or select a part of them in a sheet. The buttons are drawn and pressed in one
// C++ item; here stand their tips and what a screen reader is told of them. The menu (and from it
// the sheet) is made the first time it opens: most rows never open it.
TurnCopyButtons {
    id: row

    property Menu menu: null

    color: Env.colors.secondaryText
    onMoreClicked: {
        if (!menu)
            menu = Qt.createComponent("TurnCopyMenu.qml").createObject(row, {row: row})
        menu.popup(more, 0, more.height)
    }

    Item {
        objectName: "copyTurn"
        width: row.buttonWidth
        height: row.height
        Accessible.role: Accessible.Button
        Accessible.name: row.copied ? qsTr("Copied") : qsTr("Copy the reply")
        Accessible.onPressAction: row.copy()
        ToolTip.visible: row.hovered === TurnCopyButtons.Copy
        ToolTip.text: row.copied ? qsTr("Copied") : qsTr("Copy the reply")
        ToolTip.delay: 600
    }

    Item {
        id: more

        objectName: "moreTurn"
        x: row.moreX
        width: row.buttonWidth
        height: row.height
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("More for the reply")
        Accessible.onPressAction: row.moreClicked()
        ToolTip.visible: row.hovered === TurnCopyButtons.More
        ToolTip.text: qsTr("More")
        ToolTip.delay: 600
    }
}
