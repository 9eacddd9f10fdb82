import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The account screens after this Mac was removed from the account, or the account was deleted
// elsewhere: the notice, read once (the owner clears it when the sheet is dismissed).
SheetChrome {
    id: sheet

    signal dismiss()

    title: qsTr("Account")
    sheetWidth: 420
    minimumHeight: 180

    ColumnLayout {
        spacing: 10

        AccountPrompts {
            id: prompts
        }

        SymbolLabel {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            systemImage: "person.crop.circle"
            title: qsTr("Signed out")
            font.weight: Font.DemiBold
        }

        Label {
            objectName: "removedNotice"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: prompts.removedNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            cancelTitle: qsTr("OK")
            // The owner closes the sheet and then lets the notice go.
            onCancelled: sheet.dismiss()
        }
    }
}
