import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatPanes

// The pane of a chat with nothing open beside it: what it is for, and the three ways to open
// something here.
Rectangle {
    id: empty

    property ChatPaneModel model

    objectName: "chatPaneEmpty"
    color: Env.colors.windowBackground

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        spacing: 16

        ContentUnavailable {
            anchors.horizontalCenter: parent.horizontalCenter
            title: qsTr("Nothing open beside this chat")
            systemImage: "sidebar.right"
            description: qsTr("Open a page, a terminal on this chat's server, or its files, here beside it.")
            maximumTextWidth: parent.width
        }

        ChatPaneNewButtons {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            model: empty.model
        }
    }
}
