import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// The frame of a window-level sheet whose screens come with their own module: its title and a
// button that closes it.
SheetChrome {
    id: sheetView

    property string sheet
    property string sidebarSheetKind
    property string serverName
    signal dismiss()

    readonly property var titles: ({
        addServer: qsTr("Add Server"),
        unlock: qsTr("Unlock Your Account"),
        device: qsTr("Device Settings"),
        account: qsTr("Account"),
        archive: qsTr("Archived Chats"),
        usage: qsTr("Usage")
    })
    readonly property var serverTitles: ({
        setUp: qsTr("Set Up %1"),
        logIn: qsTr("Log In to %1"),
        renameServer: qsTr("Rename %1"),
        editConnection: qsTr("Edit %1's Connection"),
        icon: qsTr("%1's Icon"),
        color: qsTr("%1's Colour"),
        tunnelNotice: qsTr("The Tunnel on %1"),
        copyKey: qsTr("Copy a Key for %1")
    })

    objectName: "sheetPlaceholder"
    // The kind and the server arrive one after the other: a title is made only once both name one.
    title: {
        if (sheet !== "sidebarSheet")
            return titles[sheet] || ""
        const title = serverTitles[sidebarSheetKind]
        return title ? title.arg(serverName) : ""
    }
    sheetWidth: 420
    minimumHeight: 160

    ColumnLayout {
        spacing: 12

        Label {
            objectName: "placeholderNote"
            Layout.fillWidth: true
            Layout.leftMargin: Look.sheetTitleSidePadding
            Layout.rightMargin: Look.sheetTitleSidePadding
            Layout.topMargin: 8
            text: qsTr("This isn't in this version yet.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Env.colors.secondaryText
        }

        // The button sits inside the sheet, as every sheet's buttons do.
        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            cancelTitle: qsTr("Close")
            onCancelled: sheetView.dismiss()
        }
    }
}
