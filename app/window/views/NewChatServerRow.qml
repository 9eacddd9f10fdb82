import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Window

// One server of the picker: its icon, its name and its connection status.
RowLayout {
    id: row

    property string serverID
    property string name
    property string status

    spacing: 12

    ServerIcon {
        Layout.alignment: Qt.AlignVCenter
        serverID: row.serverID
        size: 36
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 2

        Label {
            objectName: "serverName"
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.weight: Font.Medium
        }

        Label {
            objectName: "serverStatus"
            Layout.fillWidth: true
            text: row.status
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
    }
}
