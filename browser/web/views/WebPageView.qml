import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// A web entry's page with its bar: back, forward, reload, the address field and the downloads
// button; the tab's problem in place of the page, the HTTP sign-in it asks for, and the prompt for
// a link another application opens. The main window's detail and a chat's side pane show it.
Item {
    id: root

    // The browser entry's id; the main window's detail gives its root model instead.
    property string itemID: rootModel ? rootModel.detailItemID : ""
    property var rootModel: null
    readonly property WebTab tab: itemID.length > 0 ? WebEngine.tabFor(itemID) : null

    objectName: "webPageView"

    function host() {
        if (!tab || !tab.view)
            return
        tab.view.parent = pageHost
        tab.view.anchors.fill = pageHost
        tab.view.visible = true
    }

    onTabChanged: host()
    Component.onCompleted: host()
    Component.onDestruction: {
        if (tab && tab.view && tab.view.parent === pageHost) {
            tab.view.anchors.fill = undefined
            tab.view.parent = null
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "webBar"
            Layout.fillWidth: true
            Layout.margins: 6
            spacing: 4

            ToolButton {
                objectName: "webBack"
                enabled: root.tab !== null && root.tab.view !== null && root.tab.view.canGoBack
                contentItem: Symbol { name: "chevron.left"; size: 13; color: Env.colors.secondaryText }
                onClicked: root.tab.goBack()
                ToolTip.text: qsTr("Back")
                ToolTip.visible: hovered
            }
            ToolButton {
                objectName: "webForward"
                enabled: root.tab !== null && root.tab.view !== null && root.tab.view.canGoForward
                contentItem: Symbol { name: "chevron.right"; size: 13; color: Env.colors.secondaryText }
                onClicked: root.tab.goForward()
                ToolTip.text: qsTr("Forward")
                ToolTip.visible: hovered
            }
            ToolButton {
                objectName: "webReload"
                enabled: root.tab !== null
                contentItem: Symbol { name: "arrow.clockwise"; size: 13; color: Env.colors.secondaryText }
                onClicked: root.tab.reload()
                ToolTip.text: qsTr("Reload")
                ToolTip.visible: hovered
            }
            TextField {
                id: address

                objectName: "webAddress"
                Layout.fillWidth: true
                placeholderText: qsTr("Enter an address")
                text: root.tab ? (root.tab.addressText === placeholderText ? "" : root.tab.addressText) : ""
                selectByMouse: true
                onAccepted: {
                    if (root.tab && root.tab.goTypedText(text))
                        root.tab.view.forceActiveFocus()
                }
            }
            AgentAccessButton {
                itemID: root.itemID
                url: root.tab && root.tab.view ? root.tab.view.url : ""
            }
            WebDownloadsButton {
                downloads: WebEngine.downloads
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Env.colors.separator
        }
        Item {
            id: pageHost

            objectName: "webPageHost"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            AgentOverlay {
                anchors.fill: parent
                z: 1
                itemID: root.itemID
                url: root.tab && root.tab.view ? root.tab.view.url : ""
            }

            Rectangle {
                objectName: "webProblem"
                anchors.fill: parent
                visible: root.tab !== null && root.tab.problem.length > 0
                z: 2
                color: Env.colors.windowBackground

                ContentUnavailable {
                    anchors.centerIn: parent
                    title: qsTr("Page Not Opened")
                    systemImage: "exclamationmark.triangle"
                    description: root.tab ? root.tab.problem : ""
                    maximumTextWidth: parent.width - 48
                }
            }
        }
    }

    WebSignInSheet {
        tab: root.tab
        anchors.centerIn: parent
    }

    Dialog {
        objectName: "webElsewhere"
        anchors.centerIn: parent
        modal: true
        visible: root.tab !== null && root.tab.elsewhereApp.length > 0
        title: root.tab ? qsTr("Open in %1?").arg(root.tab.elsewhereApp) : ""
        standardButtons: Dialog.Open | Dialog.Cancel
        onAccepted: root.tab.openElsewhere()
        onRejected: root.tab.dismissElsewhere()

        Label {
            text: root.tab ? root.tab.elsewhereAddress : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
