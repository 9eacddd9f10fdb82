import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window
import Vantle.Usage

// The usage as a sheet of the main window: the same view as the Usage window's, with "Done".
SheetChrome {
    id: sheet

    required property SheetHost sheetHost

    objectName: "usageSheet"
    title: qsTr("Usage")
    sheetWidth: 560
    minimumHeight: 520
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        UsageView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 640
            onOpenChat: (serverID, sessionID) => Windows.openChat(serverID, sessionID)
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
