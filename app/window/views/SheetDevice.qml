import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// The device settings as a sheet of the main window. Every change is stored as it is made, so
// there is only "Done".
SheetChrome {
    id: sheet

    required property SheetHost sheetHost

    objectName: "deviceSheet"
    title: qsTr("Device Settings")
    sheetWidth: 520
    minimumHeight: 460
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        // The form is made once the sheet stands in its popup: made while the sheet is put
        // together, its menus would be measured in a font the sheet has not inherited yet, and
        // their rows would keep those sizes.
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 520
            active: false
            sourceComponent: DeviceForm {}
            Component.onCompleted: active = true
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12

            Item {
                Layout.fillWidth: true
            }

            ThemedPrimaryButton {
                objectName: "doneButton"
                text: qsTr("Done")
                isDefault: true
                onClicked: sheet.sheetHost.model.dismissSheet()
            }
        }

        Shortcut {
            sequences: [StandardKey.Cancel]
            onActivated: sheet.sheetHost.model.dismissSheet()
        }
    }
}
