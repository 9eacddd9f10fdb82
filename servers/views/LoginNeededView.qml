import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// In place of a chat or terminal while a server needs a login: why the login failed, the
// recovery actions and the log-in sheet.
ColumnLayout {
    id: view

    property string serverID

    spacing: 10

    LoginPanel {
        id: panel

        serverID: view.serverID
    }

    Symbol {
        Layout.alignment: Qt.AlignHCenter
        name: "key.slash"
        size: 40
        color: Env.colors.secondaryText
    }

    Label {
        objectName: "title"
        Layout.alignment: Qt.AlignHCenter
        text: panel.title
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.bold: true
    }

    Label {
        objectName: "description"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 420
        text: panel.refusalText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Env.colors.secondaryText
    }

    LoginRefusedActions {
        objectName: "actions"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 420
        visible: panel.serverFound
        serverID: view.serverID
    }

    Button {
        objectName: "logIn"
        Layout.alignment: Qt.AlignHCenter
        visible: panel.serverFound
        text: qsTr("Log In…")
        onClicked: panel.logIn()
    }
}
