import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Snippets

// The searchable list of the snippets a terminal's server is offered: a click (or Return in the
// search) types one, or fills it in first; the terminal's selection can become a new snippet; rows
// are edited, duplicated and deleted in place. It types nothing itself: `use` hands the snippet
// and its values on, `dismiss` asks to close it.
Item {
    id: picker

    property string serverID
    property string selection
    // Shown: each showing starts with an empty search and the search field focused.
    property bool active: true
    readonly property alias pickerModel: rules
    readonly property bool presenting: rules.presenting
    signal use(string id, var values)
    signal dismiss()

    objectName: "snippetPicker"
    implicitWidth: 340
    implicitHeight: 400

    onActiveChanged: {
        if (!active)
            return
        rules.search = ""
        searchField.forceActiveFocus()
    }
    Component.onCompleted: if (active) searchField.forceActiveFocus()

    SnippetPickerModel {
        id: rules

        serverID: picker.serverID
        selection: picker.selection
        onUse: (id, values) => picker.use(id, values)
        onDismiss: picker.dismiss()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.margins: 10
            implicitHeight: searchRow.implicitHeight + 12
            radius: 7
            color: Qt.rgba(Env.colors.quaternaryText.r, Env.colors.quaternaryText.g, Env.colors.quaternaryText.b, 0.6 * Env.colors.quaternaryText.a)

            RowLayout {
                id: searchRow

                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 6

                Symbol {
                    name: "magnifyingglass"
                    size: 12
                    color: Env.colors.secondaryText
                }

                TextField {
                    id: searchField

                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Search Snippets")
                    text: rules.search
                    background: null
                    padding: 0
                    selectByMouse: true
                    onTextEdited: rules.search = text
                    onAccepted: rules.pickFirst()
                }

                ToolButton {
                    objectName: "clearSearch"
                    visible: rules.search.length > 0
                    display: AbstractButton.IconOnly
                    text: qsTr("Clear")
                    implicitWidth: 18
                    implicitHeight: 18
                    padding: 0
                    background: null
                    onClicked: rules.search = ""

                    contentItem: Symbol {
                        name: "xmark.circle.fill"
                        size: 12
                        color: Env.colors.secondaryText
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Env.colors.separator
        }

        ListView {
            id: list

            objectName: "snippetList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: rules.rows

            header: Column {
                width: list.width

                ItemDelegate {
                    objectName: "saveSelectionButton"
                    width: parent.width
                    visible: rules.showsSaveSelection
                    height: visible ? implicitHeight : 0
                    onClicked: rules.saveSelection()
                    background: Rectangle {
                        color: parent.hovered ? Env.colors.hoverHighlight : "transparent"
                    }
                    contentItem: SymbolLabel {
                        systemImage: "text.badge.plus"
                        title: qsTr("Save Selection as Snippet…")
                        color: Env.colors.text
                    }
                }

                Label {
                    objectName: "emptyNote"
                    width: parent.width
                    visible: rules.emptyNote.length > 0
                    height: visible ? implicitHeight : 0
                    padding: 12
                    text: rules.emptyNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                }
            }

            delegate: ItemDelegate {
                id: rowButton

                required property var modelData
                required property int index

                objectName: "pickerRow" + index
                width: list.width
                onClicked: rules.pick(modelData.id)
                background: Rectangle {
                    color: rowButton.hovered || rowButton.down ? Env.colors.hoverHighlight : "transparent"
                }
                contentItem: SnippetRow {
                    snippet: rowButton.modelData
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: rowMenu.popup()
                }

                Menu {
                    id: rowMenu

                    MenuItem {
                        text: qsTr("Edit…")
                        onTriggered: rules.edit(rowButton.modelData.id)
                    }
                    MenuItem {
                        text: qsTr("Duplicate")
                        onTriggered: rules.duplicate(rowButton.modelData.id)
                    }
                    MenuSeparator {}
                    MenuItem {
                        text: qsTr("Delete…")
                        palette.windowText: Env.colors.red
                        onTriggered: rules.askDelete(rowButton.modelData.id)
                    }
                }
            }

            footer: ItemDelegate {
                objectName: "newSnippetButton"
                width: list.width
                onClicked: rules.newSnippet()
                background: Rectangle {
                    color: parent.hovered ? Env.colors.hoverHighlight : "transparent"
                }
                contentItem: SymbolLabel {
                    systemImage: "plus"
                    title: rules.newSnippetTitle
                    color: Env.colors.text
                }
            }
        }
    }

    SnippetEditorPopup {
        shown: rules.editing
        snippet: rules.editingSnippet
        onDismissed: rules.clearEditing()
    }

    SnippetFillPopup {
        shown: rules.filling
        snippet: rules.fillingSnippet
        onDone: values => rules.fillDone(values)
        onDismissed: rules.clearFilling()
    }

    SnippetDeleteDialog {
        shown: rules.deleting
        title: rules.deleteTitle
        onConfirmed: rules.confirmDelete()
        onDismissed: rules.clearDeleting()
    }
}
