import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatPanes

// The bar under a chat and its pane that lists the browser agent's asks waiting for the person in
// the chat's tabs: where each waits, what it asks and why, and the answers. It takes no height
// while nothing waits; with four or more asks it lists the first until "more" is pressed. From
// 940 points on each ask stands on one line.
Rectangle {
    id: tray

    property string chatID
    property string serverID
    // Under a web tab: the page's browser item (the tray is that of the chat that opened it).
    property string itemID
    readonly property alias model: waiting

    objectName: "waitingTray"
    color: Env.colors.windowBackground
    implicitHeight: waiting.shown ? content.implicitHeight + 1 : 0
    clip: true

    WaitingTrayModel {
        id: waiting

        chatID: tray.chatID
        serverID: tray.serverID
        itemID: tray.itemID
        width: tray.width
        // Return allows the first ask, Escape refuses it.
        window: tray.Window.window
    }

    Rectangle {
        width: parent.width
        height: 1
        color: Env.colors.separator
    }

    Component {
        id: moreButton

        Button {
            objectName: "waitingMore"
            flat: true
            text: waiting.moreLabel
            font.weight: Font.Medium
            palette.buttonText: Env.colors.accent
            onClicked: waiting.expanded = !waiting.expanded
        }
    }

    ColumnLayout {
        id: content

        y: 1
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 2
            spacing: 8

            Label {
                objectName: "waitingTitle"
                text: qsTr("Waiting for you")
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Loader {
                active: waiting.oneLine && waiting.moreLabel.length > 0
                sourceComponent: moreButton
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(rows.implicitHeight, 340)
            contentHeight: rows.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: rows.implicitHeight > 340 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            Column {
                id: rows

                width: parent.width

                Repeater {
                    model: waiting.rows

                    delegate: WaitingRow {
                        required property var modelData

                        width: rows.width
                        entry: modelData
                        tray: waiting
                    }
                }
            }
        }

        Loader {
            Layout.leftMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            active: !waiting.oneLine && waiting.moreLabel.length > 0
            visible: active
            sourceComponent: moreButton
        }
    }
}
