import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files

// The information sheet of one entry: where it is, its kind, size and date, its permission bits,
// and on a server its owner and group. Done applies them; Cancel drops the edits.
AppDialog {
    id: sheet

    property FileInfoModel info
    signal dismissed()

    objectName: "fileInfoSheet"
    title: info ? info.title : ""
    width: 440
    onRejected: dismissed()

    ColumnLayout {
        width: 400
        spacing: 12

        Column {
            objectName: "facts"
            spacing: 4

            Repeater {
                model: sheet.info ? sheet.info.facts : []

                delegate: Row {
                    required property var modelData

                    spacing: 12

                    Label {
                        width: 80
                        text: modelData.label
                        color: Env.colors.secondaryText
                    }
                    Label {
                        objectName: "fact_" + modelData.label
                        width: 300
                        text: modelData.value
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "permissions"
            visible: sheet.info !== null && sheet.info.hasPermissions
            spacing: 6

            Label {
                text: qsTr("Permissions")
                font.bold: true
            }
            GridLayout {
                columns: 4
                columnSpacing: 18
                rowSpacing: 8
                enabled: sheet.info !== null && !sheet.info.readOnly

                Item { width: 1; height: 1 }
                Label { text: qsTr("Read"); color: Env.colors.secondaryText; font.pixelSize: 11 }
                Label { text: qsTr("Write"); color: Env.colors.secondaryText; font.pixelSize: 11 }
                Label { text: qsTr("Run"); color: Env.colors.secondaryText; font.pixelSize: 11 }

                Repeater {
                    model: [[qsTr("Owner"), 6], [qsTr("Group"), 3], [qsTr("Everyone"), 0]]

                    delegate: Label {
                        required property var modelData

                        Layout.row: 1 + ["6", "3", "0"].indexOf(String(modelData[1]))
                        Layout.column: 0
                        text: modelData[0]
                    }
                }
                Repeater {
                    model: 9

                    delegate: CheckBox {
                        required property int index
                        readonly property int shift: [6, 3, 0][Math.floor(index / 3)]
                        readonly property int value: [4, 2, 1][index % 3]

                        objectName: "bit_" + shift + "_" + value
                        Layout.row: 1 + Math.floor(index / 3)
                        Layout.column: 1 + index % 3
                        checked: { sheet.info.mode; return sheet.info.bit(shift, value) }
                        onToggled: sheet.info.setBit(shift, value, checked)
                    }
                }
            }
            Label {
                objectName: "modeText"
                text: qsTr("Mode") + "   " + (sheet.info ? sheet.info.modeText : "")
                font.family: "monospace"
            }
            Label {
                visible: sheet.info !== null && sheet.info.readOnly
                text: qsTr("Changing permissions as an administrator needs a terminal for now.")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: Env.colors.secondaryText
                font.pixelSize: 11
            }
        }

        ColumnLayout {
            objectName: "ownerAndGroup"
            visible: sheet.info !== null && sheet.info.owners !== null
            spacing: 6

            Label {
                text: qsTr("Owner and Group")
                font.bold: true
            }
            AccountPicker {
                info: sheet.info
                kind: "users"
                title: qsTr("Owner")
            }
            AccountPicker {
                info: sheet.info
                kind: "groups"
                title: qsTr("Group")
            }
            CheckBox {
                objectName: "recursive"
                visible: sheet.info !== null && sheet.info.offersRecursive
                text: qsTr("Apply to Enclosed Items")
                checked: sheet.info !== null && sheet.info.owners !== null && sheet.info.owners.recursive
                onToggled: sheet.info.owners.recursive = checked
            }
            Label {
                objectName: "ownersFooter"
                visible: text.length > 0
                text: sheet.info ? sheet.info.ownersFooter : ""
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: Env.colors.secondaryText
                font.pixelSize: 11
            }
        }

        SymbolLabel {
            objectName: "infoProblem"
            visible: sheet.info !== null && sheet.info.problem.length > 0
            title: sheet.info ? sheet.info.problem : ""
            systemImage: "exclamationmark.triangle.fill"
            color: Env.colors.red
        }
    }

    footer: DialogButtonBox {
        Button {
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "infoDone"
            text: qsTr("Done")
            DialogButtonBox.buttonRole: DialogButtonBox.ApplyRole
            onClicked: sheet.info.done()
        }
    }

    AppDialog {
        objectName: "changeAllQuestion"
        visible: sheet.info !== null && sheet.info.confirmingAll
        title: sheet.info ? sheet.info.confirmationText : ""
        onRejected: sheet.info.cancelChangeAll()

        Label {
            text: qsTr("This can't be undone in one step.")
        }

        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "changeAll"
                text: qsTr("Change All")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: sheet.info.changeAll()
            }
        }
    }

    AdminSheets {
        model: sheet.info ? sheet.info.adminSheet : null
    }
}
