import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatPanes

// The chat's openings as a tray in its toolbar: with room, every tab side by side; with less, a
// scrolling row; with still less, folded to its all-tabs menu; with none, the "+" menu alone,
// which then also lists the tabs. The "+" menu opens a browser tab, a terminal or Files beside
// the chat. Closing a terminal whose program runs asks first; closing the other tabs asks when a
// terminal is among them.
Item {
    id: tray

    property string chatID
    property string serverID
    // The chat area (its width; negative: none), whether the window's buttons stand at its start,
    // the width at which the toolbar overflowed (negative: none) and the title's measured width
    // (negative: no title).
    property real areaWidth: -1
    property bool buttonsAtStart: false
    property real crowdedAt: -1
    property real titleWidth: -1
    readonly property alias model: paneModel
    readonly property var fit: { paneModel.tabs; return paneModel.trayFit(areaWidth, buttonsAtStart, crowdedAt, titleWidth) }
    readonly property string form: fit.form
    // For the chat toolbar's fitting.
    readonly property string toolbarPart: "tray"
    readonly property string toolbarTitle: qsTr("Open New")

    objectName: "chatTabTray"
    implicitWidth: form === "plusOnly" ? plusButton.implicitWidth + 6 : capsule.width
    implicitHeight: 34

    ChatPaneModel {
        id: paneModel

        chatID: tray.chatID
        serverID: tray.serverID
    }

    function activated() { newMenu.popup(tray, 0, tray.height) }

    function close(id) {
        if (paneModel.close(id)) {
            runningAlert.tabID = id
            runningAlert.open()
        }
    }
    function closeOthers(id) {
        if (paneModel.closeOthers(id, false)) {
            othersAlert.tabID = id
            othersAlert.count = paneModel.otherCount(id)
            othersAlert.open()
        }
    }
    function openTabMenu(data, at) {
        tabMenu.data_ = data
        tabMenu.popup(at, 0, at.height)
    }

    ToolButton {
        id: plusButton

        objectName: "trayPlusOnly"
        visible: tray.form === "plusOnly"
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        Accessible.name: qsTr("Open New")
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: qsTr("Open a Browser Tab (Ctrl+Shift+T), a Terminal or Files beside this chat")
        contentItem: Symbol { name: "plus"; size: 13; color: Env.colors.secondaryText }
        onClicked: newMenu.popup(plusButton, 0, plusButton.height)
    }

    Rectangle {
        id: capsule

        objectName: "trayCapsule"
        visible: tray.form !== "plusOnly"
        anchors.verticalCenter: parent.verticalCenter
        height: 34
        width: Math.min(row.implicitWidth + 8, tray.form === "folded" ? 100000 : Math.max(tray.fit.room, 0))
        radius: 10
        color: Qt.rgba(Env.colors.quaternaryText.r, Env.colors.quaternaryText.g, Env.colors.quaternaryText.b, 0.18)
        border.width: 0.5
        border.color: Qt.rgba(Env.colors.separator.r, Env.colors.separator.g, Env.colors.separator.b, 0.6)
        clip: true

        Row {
            id: row

            x: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            ToolButton {
                objectName: "allTabsFolded"
                visible: tray.form === "folded"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                Accessible.name: qsTr("All Tabs")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("All %1 tabs").arg(paneModel.tabs.length)
                contentItem: Row {
                    spacing: 4
                    Symbol { name: "sidebar.right"; size: 11; color: Env.colors.tertiaryText; anchors.verticalCenter: parent.verticalCenter }
                    Label { text: paneModel.tabs.length; color: Env.colors.secondaryText; anchors.verticalCenter: parent.verticalCenter }
                    Symbol { name: "chevron.down"; size: 9; color: Env.colors.secondaryText; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: allTabsMenu.popup(this, 0, height)
            }

            Symbol {
                visible: tray.form === "strip" || tray.form === "scrolls"
                anchors.verticalCenter: parent.verticalCenter
                name: "sidebar.right"
                size: 11
                color: Env.colors.tertiaryText
                HoverHandler { id: paneSymbolHover }
                ToolTip.visible: paneSymbolHover.hovered
                ToolTip.text: qsTr("These open beside the chat")
            }

            // Every tab side by side, the widest cut to a common level when short of room.
            Row {
                id: strip

                objectName: "trayStrip"
                visible: tray.form === "strip"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                readonly property var widths: {
                    const ideals = []
                    for (let i = 0; i < stripMeasure.count; ++i)
                        ideals.push(stripMeasure.itemAt(i) ? stripMeasure.itemAt(i).implicitWidth : 120)
                    return paneModel.stripWidths(ideals, Math.max(0, tray.fit.room - 60))
                }

                // Tabs that come, go or move settle with a spring.
                move: Transition {
                    SpringAnimation { property: "x"; spring: paneModel.motion.tabsSpring; damping: paneModel.motion.tabsDamping; epsilon: 0.25 }
                }
                add: Transition {
                    SpringAnimation { property: "opacity"; from: 0; to: 1; spring: paneModel.motion.tabsSpring; damping: paneModel.motion.tabsDamping; epsilon: 0.01 }
                }

                Repeater {
                    id: stripMeasure

                    model: tray.form === "strip" ? paneModel.tabList : null
                    delegate: ChatTrayTab {
                        required property var modelData
                        required property int index

                        model: tray.model
                        tabData: modelData
                        host: tray
                        width: strip.widths[index] !== undefined ? strip.widths[index] : 120
                    }
                }
            }

            // A row that scrolls, keeping the front tab in the middle.
            ListView {
                id: scroller

                objectName: "trayScroller"
                visible: tray.form === "scrolls"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, tray.fit.room - 60 - 40)
                height: 28
                orientation: ListView.Horizontal
                spacing: 2
                leftMargin: 9
                rightMargin: 9
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: tray.form === "scrolls" ? paneModel.tabList : null
                displaced: Transition {
                    SpringAnimation { property: "x"; spring: paneModel.motion.tabsSpring; damping: paneModel.motion.tabsDamping; epsilon: 0.25 }
                }
                delegate: ChatTrayTab {
                    required property var modelData

                    model: tray.model
                    tabData: modelData
                    host: tray
                    width: 98
                }
                function centreFront() {
                    const tabs = tray.model.tabs
                    for (let i = 0; i < tabs.length; ++i)
                        if (tabs[i].front)
                            positionViewAtIndex(i, ListView.Center)
                }
                onCountChanged: Qt.callLater(centreFront)
                Connections {
                    target: tray.model
                    function onChanged() { Qt.callLater(scroller.centreFront) }
                }
            }

            ToolButton {
                objectName: "allTabs"
                visible: tray.form === "scrolls"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                Accessible.name: qsTr("All Tabs")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("All %1 tabs").arg(paneModel.tabs.length)
                contentItem: Symbol { name: "chevron.down"; size: 9; color: Env.colors.secondaryText }
                onClicked: allTabsMenu.popup(this, 0, height)
            }

            ToolButton {
                objectName: "trayPlus"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                Accessible.name: qsTr("Open New")
                ToolTip.visible: hovered
                ToolTip.delay: 800
                ToolTip.text: qsTr("Open a Browser Tab (Ctrl+Shift+T), a Terminal or Files beside this chat")
                contentItem: Symbol { name: "plus"; size: 13; color: Env.colors.secondaryText }
                onClicked: newMenu.popup(this, 0, height)
            }
        }
    }

    // The new openings; in the "+"-only form also every tab.
    Menu {
        id: newMenu

        objectName: "trayNewMenu"

        MenuItem { objectName: "trayNew:newBrowserTab"; text: qsTr("Browser Tab"); onTriggered: paneModel.newBrowserTab() }
        MenuItem { objectName: "trayNew:newTerminal"; text: qsTr("Terminal"); onTriggered: paneModel.newTerminal() }
        MenuItem { objectName: "trayNew:showFiles"; text: qsTr("Files"); onTriggered: paneModel.showFiles() }
        MenuSeparator { visible: tray.form === "plusOnly" && paneModel.tabs.length > 0 }
        Instantiator {
            model: tray.form === "plusOnly" ? tray.model.tabs : []
            delegate: MenuItem {
                required property var modelData
                objectName: "trayNew:tab:" + modelData.id
                text: modelData.title.replace(/&/g, "&&")
                checkable: true
                checked: modelData.front
                property var tabData: modelData
                onTriggered: tray.model.bringToFront(modelData.id)
            }
            onObjectAdded: (index, object) => newMenu.insertItem(4 + index, object)
            onObjectRemoved: (index, object) => newMenu.removeItem(object)
        }
    }

    Menu {
        id: allTabsMenu

        objectName: "trayAllTabsMenu"

        Instantiator {
            model: tray.model.tabs
            delegate: MenuItem {
                required property var modelData
                text: modelData.title.replace(/&/g, "&&")
                checkable: true
                checked: modelData.front
                onTriggered: tray.model.bringToFront(modelData.id)
            }
            onObjectAdded: (index, object) => allTabsMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => allTabsMenu.removeItem(object)
        }
    }

    Menu {
        id: tabMenu

        objectName: "trayTabMenu"
        property var data_: ({})
        readonly property var items: data_.menu || []

        MenuItem {
            visible: tabMenu.items.indexOf("openInBrowser") >= 0
            height: visible ? implicitHeight : 0
            text: paneModel.openOutsideLabel
            onTriggered: paneModel.openOutside(tabMenu.data_.id)
        }
        MenuItem {
            objectName: "trayClearSiteData"
            visible: tabMenu.items.indexOf("clearSiteData") >= 0 && (tabMenu.data_.clearSiteLabel || "").length > 0
            height: visible ? implicitHeight : 0
            text: (tabMenu.data_.clearSiteLabel || "").replace(/&/g, "&&")
            onTriggered: {
                siteDataAlert.address = tabMenu.data_.address
                siteDataAlert.title = tabMenu.data_.clearSiteTitle
                siteDataAlert.message = tabMenu.data_.clearSiteMessage
                siteDataAlert.open()
            }
        }
        MenuItem {
            visible: tabMenu.items.indexOf("moveToServer") >= 0
            height: visible ? implicitHeight : 0
            text: qsTr("Move to Server")
            onTriggered: paneModel.moveToServer(tabMenu.data_.id)
        }
        MenuSeparator {
            visible: tabMenu.items.indexOf("moveToServer") >= 0 || tabMenu.items.indexOf("openInBrowser") >= 0
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            text: qsTr("Close Tab")
            onTriggered: tray.close(tabMenu.data_.id)
        }
        MenuItem {
            visible: tabMenu.items.indexOf("closeOthers") >= 0
            height: visible ? implicitHeight : 0
            text: qsTr("Close Other Tabs")
            onTriggered: tray.closeOthers(tabMenu.data_.id)
        }
    }

    AppDialog {
        id: siteDataAlert

        objectName: "clearSiteDataAlert"
        width: 400
        property string address
        property string message
        standardButtons: Dialog.Ok | Dialog.Cancel
        Component.onCompleted: standardButton(Dialog.Ok).text = qsTr("Clear Website Data")
        onAccepted: paneModel.clearSiteData(address)
        onClosed: address = ""

        Label {
            width: parent.width
            text: siteDataAlert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }

    AppDialog {
        id: runningAlert

        objectName: "runningProgramAlert"
        width: 360
        property string tabID
        title: qsTr("A program is running in this terminal. Close it?")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Component.onCompleted: standardButton(Dialog.Ok).text = qsTr("Close")
        onAccepted: paneModel.closeConfirmed(tabID)
    }

    AppDialog {
        id: othersAlert

        objectName: "closeOthersAlert"
        width: 360
        property string tabID
        property int count: 0
        title: qsTr("Close %1 Other Tabs?").arg(count)
        standardButtons: Dialog.Ok | Dialog.Cancel
        Component.onCompleted: standardButton(Dialog.Ok).text = qsTr("Close Other Tabs")
        Label { width: 320; wrapMode: Text.Wrap; text: qsTr("Terminals among them end their shells.") }
        onAccepted: paneModel.closeOthers(tabID, true)
    }

    AppDialog {
        objectName: "closeFailedAlert"
        width: 360
        visible: paneModel.problem.length > 0
        title: qsTr("Couldn't close it")
        standardButtons: Dialog.Ok
        Label { width: 320; text: paneModel.problem; textFormat: Text.PlainText; wrapMode: Text.Wrap }
        onClosed: paneModel.problem = ""
    }
}
