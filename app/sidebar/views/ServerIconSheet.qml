import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// The sheet that picks a server's icon. Choices are saved as they are made; "Done" only
// closes it.
Item {
    id: sheet

    property AppModel app: SidebarEngine.app
    property string serverID

    signal dismiss()

    objectName: "iconSheet"
    implicitWidth: 420
    implicitHeight: 500

    ServerLookChoices {
        id: choices

        app: sheet.app
        serverID: sheet.serverID
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12

            Label {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: qsTr("Icon for %1").arg(choices.serverName)
                textFormat: Text.PlainText
                font.bold: true
                elide: Text.ElideRight
            }

            Button {
                objectName: "done"
                text: qsTr("Done")
                highlighted: true
                onClicked: sheet.dismiss()
            }
        }

        ServerIconGrid {
            Layout.fillWidth: true
            Layout.fillHeight: true
            app: sheet.app
            serverID: sheet.serverID
        }
    }
}
