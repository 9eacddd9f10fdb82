import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Window

// Asks on which saved server a new chat, terminal or Files view is made: every server in order of
// usefulness with its icon and connection status, narrowed by typing, walked with the arrow keys,
// chosen with Return or a click.
SheetChrome {
    id: sheet

    signal dismiss()

    title: picker.title
    sheetWidth: 420
    minimumHeight: 420
    fillsHeight: true

    readonly property ServerPickerModel picker: ServerPickerModel {
        id: pickerObject

        onDismissRequested: sheet.dismiss()
    }

    ColumnLayout {
        spacing: 0

        TextField {
            id: search

            objectName: "search"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            placeholderText: qsTr("Search Servers")
            inputMethodHints: Qt.ImhNoPredictiveText
            focus: true
            onTextEdited: picker.search = text
            onAccepted: picker.returnPressed()
            Keys.onDownPressed: event => { event.accepted = picker.move(1) }
            Keys.onUpPressed: event => { event.accepted = picker.move(-1) }
        }

        ListView {
            id: list

            objectName: "servers"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: picker.rows
            currentIndex: picker.highlightedIndex
            highlightFollowsCurrentItem: false
            onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)

            delegate: AbstractButton {
                id: rowButton

                required property var modelData

                objectName: "newChatServer"
                width: ListView.view.width
                leftPadding: 16
                rightPadding: 16
                topPadding: 2
                bottomPadding: 2
                Accessible.name: modelData.name + ", " + modelData.status
                Accessible.selected: modelData.highlighted
                onClicked: picker.choose(modelData.serverID)

                background: Rectangle {
                    x: 8
                    width: parent.width - 16
                    height: parent.height
                    radius: 8
                    visible: rowButton.modelData.highlighted
                    color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.18)
                }

                contentItem: NewChatServerRow {
                    serverID: rowButton.modelData.serverID
                    name: rowButton.modelData.name
                    status: rowButton.modelData.status
                }
            }

            Label {
                objectName: "noMatch"
                x: 16
                y: 8
                width: list.width - 32
                visible: list.count === 0
                text: picker.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            onCancelled: sheet.dismiss()
        }
    }

    Component.onCompleted: {
        picker.appear()
        search.forceActiveFocus()
    }
}
