import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatPanes

// The three new openings beside a chat: a browser tab, a terminal in the chat's folder, and the
// chat's folder in Files. Each becomes the pane's front tab.
Column {
    id: buttons

    property ChatPaneModel model

    spacing: 8

    Repeater {
        model: [
            { name: "newBrowserTab", title: qsTr("Browser Tab"), symbol: "globe" },
            { name: "newTerminal", title: qsTr("Terminal"), symbol: "apple.terminal" },
            { name: "showFiles", title: qsTr("Files"), symbol: "folder" }
        ]

        delegate: Button {
            required property var modelData

            objectName: "new:" + modelData.name
            width: buttons.width
            height: 32
            text: modelData.title
            Accessible.name: modelData.title
            contentItem: Row {
                spacing: 10
                leftPadding: 4
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: modelData.symbol
                    size: 14
                    width: 20
                    color: Env.colors.text
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.title
                    color: Env.colors.text
                }
            }
            onClicked: buttons.model[modelData.name]()
        }
    }
}
