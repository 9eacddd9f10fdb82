import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.Sidebar
import Vantle.ServerPages

// The Rename Server sheet: the name only this app uses for the server.
SheetChrome {
    id: sheet

    property string serverID
    readonly property RenameServerModel naming: RenameServerModel {
        app: SidebarEngine.app
        serverId: sheet.serverID
        onDone: sheet.dismiss()
    }
    signal dismiss()

    objectName: "renameServerSheet"
    title: qsTr("Rename Server")
    sheetWidth: 420
    minimumHeight: 200

    ColumnLayout {
        spacing: 14

        FormSection {
            Layout.margins: 4
            footer: qsTr("Only Vantle uses this name; nothing changes on the server.")

            FormField {
                objectName: "nameField"
                Layout.fillWidth: true
                label: qsTr("Name")
                prompt: naming.host
                text: naming.name
                onEdited: text => naming.name = text
                Component.onCompleted: field.accepted.connect(naming.rename)
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            confirmTitle: qsTr("Rename")
            confirmEnabled: naming.canRename
            onCancelled: sheet.dismiss()
            onConfirmed: naming.rename()
        }
    }
}
