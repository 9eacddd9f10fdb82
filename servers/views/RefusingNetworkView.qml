import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// In place of a chat while a server refuses connections from this network for now.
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
        name: "hand.raised"
        size: 40
        color: Env.colors.secondaryText
    }

    Label {
        objectName: "title"
        Layout.alignment: Qt.AlignHCenter
        text: panel.refusingTitle
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.bold: true
    }

    Label {
        objectName: "description"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 420
        visible: text.length > 0
        text: panel.refusingDescription
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Env.colors.secondaryText
    }

    Button {
        objectName: "tryNow"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Try Now")
        onClicked: panel.tryNow()
    }
}
