import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// A chat's Connections sheet: the connections that have an end in the chat, with Done.
SheetChrome {
    id: sheet

    property string serverID
    property string sessionID
    signal done()

    title: qsTr("Connections")
    sheetWidth: 560
    minimumHeight: 480
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ConnectionsView {
            objectName: "chatConnections"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 400
            serverID: sheet.serverID
            sessionID: sheet.sessionID
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            cancelTitle: ""
            confirmTitle: qsTr("Done")
            onCancelled: sheet.done()
            onConfirmed: sheet.done()
        }
    }
}
