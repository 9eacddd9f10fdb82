import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Snippets

// The "Snippets" page of the settings: every snippet in library order, dragged to reorder,
// double-clicked to edit, with a menu for edit, duplicate and delete and a bar to add or delete
// the selected one; or, without snippets, what they are for and a button to make one.
Item {
    id: page

    readonly property alias libraryModel: rules

    objectName: "snippetLibrary"

    SnippetLibraryModel {
        id: rules
    }

    Item {
        objectName: "emptyState"
        anchors.fill: parent
        visible: rules.isEmpty

        Column {
            anchors.centerIn: parent
            width: parent.width - 80
            spacing: 8

            ContentUnavailable {
                anchors.horizontalCenter: parent.horizontalCenter
                maximumTextWidth: parent.width
                title: qsTr("No snippets yet")
                systemImage: "curlybraces"
                description: qsTr("Save the commands you type often, then type them into any terminal with a click.")
            }

            Button {
                objectName: "emptyNewButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("New Snippet…")
                icon.name: "plus"
                onClicked: rules.newSnippet()
            }
        }
    }

    ColumnLayout {
        objectName: "listAndBar"
        anchors.fill: parent
        spacing: 0
        visible: !rules.isEmpty

        ListView {
            id: list

            objectName: "snippetRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: rules.rows

            delegate: Item {
                id: rowItem

                required property var modelData
                required property int index
                readonly property bool selected: rules.selection === modelData.id

                objectName: "libraryRow" + index
                width: list.width
                height: rowContent.implicitHeight + 8

                Rectangle {
                    anchors.fill: parent
                    color: rowItem.selected ? Env.colors.highlight : (rowArea.containsMouse ? Env.colors.hoverHighlight : "transparent")
                    opacity: rowItem.selected ? 0.35 : 1
                }

                SnippetRow {
                    id: rowContent

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    snippet: rowItem.modelData
                }

                MouseArea {
                    id: rowArea

                    property int dragFrom: -1

                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onPressed: mouse => {
                        rules.selection = rowItem.modelData.id
                        dragFrom = rowItem.index
                    }
                    onClicked: mouse => {
                        if (mouse.button === Qt.RightButton)
                            rowMenu.popup()
                    }
                    onDoubleClicked: rules.edit(rowItem.modelData.id)
                    // Dropping on another row moves this one there.
                    onReleased: mouse => {
                        if (mouse.button !== Qt.LeftButton || dragFrom < 0)
                            return
                        const at = list.indexAt(0, rowItem.mapToItem(list.contentItem, mouse.x, mouse.y).y)
                        if (at >= 0 && at !== dragFrom)
                            rules.moveRow(dragFrom, at)
                        dragFrom = -1
                    }
                }

                Menu {
                    id: rowMenu

                    MenuItem {
                        text: qsTr("Edit…")
                        onTriggered: rules.edit(rowItem.modelData.id)
                    }
                    MenuItem {
                        text: qsTr("Duplicate")
                        onTriggered: rules.duplicate(rowItem.modelData.id)
                    }
                    MenuSeparator {}
                    MenuItem {
                        text: qsTr("Delete…")
                        palette.windowText: Env.colors.red
                        onTriggered: rules.askDelete(rowItem.modelData.id)
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Env.colors.separator
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            spacing: 0

            ToolButton {
                objectName: "addButton"
                implicitWidth: 24
                implicitHeight: 22
                display: AbstractButton.IconOnly
                text: qsTr("New Snippet")
                Accessible.name: qsTr("New Snippet")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("New Snippet")
                onClicked: rules.newSnippet()

                contentItem: Symbol {
                    name: "plus"
                    size: 12
                    color: Env.colors.text
                }
            }

            Rectangle {
                implicitWidth: 1
                implicitHeight: 16
                color: Env.colors.separator
            }

            ToolButton {
                objectName: "removeButton"
                implicitWidth: 24
                implicitHeight: 22
                display: AbstractButton.IconOnly
                enabled: rules.canRemove
                text: qsTr("Delete Snippet")
                Accessible.name: qsTr("Delete Snippet")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Delete the selected snippet")
                onClicked: rules.removeSelected()

                contentItem: Symbol {
                    name: "minus"
                    size: 12
                    color: parent.enabled ? Env.colors.text : Env.colors.tertiaryText
                }
            }

            Item {
                Layout.fillWidth: true
            }

            Label {
                text: qsTr("Double-click a snippet to edit it.")
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }
        }
    }

    SnippetEditorPopup {
        shown: rules.editing
        snippet: rules.editingSnippet
        onDismissed: rules.clearEditing()
    }

    SnippetDeleteDialog {
        shown: rules.deleting
        title: rules.deleteTitle
        onConfirmed: rules.confirmDelete()
        onDismissed: rules.clearDeleting()
    }
}
