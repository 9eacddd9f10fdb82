import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The account page as a sheet of the main window, which opens it by itself when this computer
// was removed from the account elsewhere; "Done" closes it.
SheetChrome {
    id: sheet

    signal dismiss()

    title: qsTr("Account")
    sheetWidth: 520
    minimumHeight: 420
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        AccountView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 480
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            cancelTitle: ""
            confirmTitle: qsTr("Done")
            onConfirmed: sheet.dismiss()
            onCancelled: sheet.dismiss()
        }
    }
}
