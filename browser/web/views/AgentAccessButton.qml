import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// The web tab's agent access button, for the chat that opened the page: how far the chat's agent
// may go on this site, which of its acts ask first, its activity in this tab, and every chat's
// browser access in Settings. A live dot while the agent acts in the tab.
ToolButton {
    id: button

    property string itemID
    property url url
    readonly property alias access: agentAccess

    objectName: "agentAccessButton"
    visible: agentAccess.shown
    ToolTip.text: agentAccess.help
    ToolTip.visible: hovered && !menu.visible
    Accessible.name: qsTr("Agent Access")
    Accessible.description: agentAccess.levelName
    onClicked: menu.open()

    AgentAccessModel {
        id: agentAccess

        itemID: button.itemID
        url: button.url
    }

    contentItem: Item {
        implicitWidth: 18
        implicitHeight: 18

        Symbol {
            anchors.centerIn: parent
            name: agentAccess.levels.length > 0 ? agentAccess.levels.find(l => l.selected).symbol : "eye.slash"
            size: 13
            color: Env.colors.secondaryText
        }
        LiveDot {
            anchors.right: parent.right
            anchors.top: parent.top
            visible: agentAccess.acting
            color: Env.colors.green
        }
    }

    component TwoLineItem: MenuItem {
        id: choice

        property string detail
        property string symbol

        objectName: "agentAccessChoice:" + text
        checkable: true
        leftPadding: 28
        indicator: Symbol {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: choice.checked
            name: "checkmark"
            size: 12
            color: Env.colors.windowText
        }
        contentItem: RowLayout {
            spacing: 8

            Symbol {
                Layout.preferredWidth: 16
                visible: choice.symbol.length > 0
                name: choice.symbol
                size: 13
                color: Env.colors.secondaryText
            }
            ColumnLayout {
                spacing: 0

                Label { text: choice.text; textFormat: Text.PlainText }
                Label {
                    text: choice.detail
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
            }
        }
    }

    Menu {
        id: menu

        objectName: "agentAccessMenu"
        y: button.height
        width: 340

        MenuItem {
            objectName: "agentAccessHeader"
            enabled: false
            text: agentAccess.header
        }
        Instantiator {
            model: agentAccess.levels
            delegate: TwoLineItem {
                required property var modelData

                text: modelData.name
                detail: modelData.description
                symbol: modelData.symbol
                checked: modelData.selected
                onTriggered: agentAccess.chooseLevel(modelData.key)
            }
            onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        MenuSeparator {}
        Menu {
            id: policies

            title: qsTr("Ask Before Acting")
            width: 380

            Instantiator {
                model: agentAccess.policies
                delegate: TwoLineItem {
                    required property var modelData

                    text: modelData.name
                    detail: modelData.description
                    checked: modelData.selected
                    onTriggered: agentAccess.choosePolicy(modelData.key)
                }
                onObjectAdded: (index, object) => policies.insertItem(index, object)
                onObjectRemoved: (index, object) => policies.removeItem(object)
            }
        }
        MenuItem {
            objectName: "agentActivity"
            text: qsTr("Agent Activity…")
            onTriggered: log.open()
        }
        MenuItem {
            objectName: "allBrowserAccess"
            text: qsTr("All Browser Access…")
            onTriggered: agentAccess.openAllAccess()
        }
    }

    Popover {
        id: log

        objectName: "agentLogPopover"
        anchorItem: button
        parent: button.Window.window ? button.Window.window.contentItem : button
        // The log's own size: its layout would otherwise give the popover the width of its
        // narrowest line.
        contentWidth: 400
        contentHeight: 360

        AgentLogView { width: 400; height: 360; access: agentAccess }
    }

    AppDialog {
        objectName: "agentAccessConfirm"
        width: 380
        visible: agentAccess.confirming.length > 0
        title: agentAccess.confirmTitle
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAboutToShow: standardButton(Dialog.Ok).text = agentAccess.confirmButton
        onAccepted: agentAccess.confirm()
        onRejected: agentAccess.cancel()

        Label {
            width: 340
            text: agentAccess.confirmMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
