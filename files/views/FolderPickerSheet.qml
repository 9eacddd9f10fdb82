import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files

// The sheet that chooses a folder on a server: the shown folder's path (typed paths are listed on
// Return), a way up, the folders in it, and "Choose", which hands the shown folder to the owner.
SheetChrome {
    id: sheet

    property FolderPicker picker
    signal cancelled()

    objectName: "folderPickerSheet"
    title: picker ? picker.title : ""
    sheetWidth: 460
    minimumHeight: 420
    fillsHeight: true

    Component.onCompleted: if (picker) picker.start()

    ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            spacing: 6

            Button {
                objectName: "upButton"
                implicitWidth: 32
                enabled: sheet.picker !== null && sheet.picker.canGoUp
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Enclosing Folder")
                onClicked: sheet.picker.goUp()

                Symbol {
                    anchors.centerIn: parent
                    name: "chevron.up"
                    size: 12
                    color: parent.enabled ? Env.colors.text : Env.colors.secondaryText
                }
            }

            TextField {
                objectName: "pathField"
                Layout.fillWidth: true
                font.family: "monospace"
                text: sheet.picker ? sheet.picker.typed : ""
                onTextEdited: sheet.picker.typed = text
                onAccepted: sheet.picker.goTyped()
            }
        }

        Label {
            objectName: "pathFooter"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: qsTr("Browse below, or type a path and press Return.")
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            radius: 6
            color: Env.colors.card
            border.width: 0.5
            border.color: Env.colors.separator
            clip: true

            ListView {
                id: list

                objectName: "folders"
                anchors.fill: parent
                anchors.margins: 4
                model: sheet.picker ? sheet.picker.folders : []
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    id: row

                    required property string modelData

                    width: ListView.view.width
                    height: 26
                    enabled: sheet.picker !== null && !sheet.picker.loading
                    onClicked: sheet.picker.open(modelData)

                    contentItem: SymbolLabel {
                        systemImage: "folder"
                        title: row.modelData
                    }
                }
            }

            Label {
                objectName: "empty"
                anchors.centerIn: parent
                visible: sheet.picker !== null && !sheet.picker.loading && sheet.picker.problem.length === 0
                         && sheet.picker.folders.length === 0
                text: qsTr("No folders here")
                color: Env.colors.secondaryText
            }

            WorkingSpinner {
                anchors.centerIn: parent
                visible: sheet.picker !== null && sheet.picker.loading
            }
        }

        Label {
            objectName: "problem"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: text.length > 0
            text: sheet.picker ? sheet.picker.problem : ""
            textFormat: Text.PlainText
            color: Env.colors.red
            wrapMode: Text.Wrap
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            confirmTitle: qsTr("Choose")
            confirmEnabled: sheet.picker !== null && sheet.picker.canChoose
            onCancelled: sheet.cancelled()
            onConfirmed: sheet.picker.choose()
        }
    }
}
