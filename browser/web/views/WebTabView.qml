import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// One view of a live web tab: the bar, a thin loading line and the page. The page is drawn by one
// view at a time; another view of the same tab shows that it is open elsewhere, with "Show Here".
// Over the page come the panel of a page that couldn't be opened and what the page asks of the
// person; the HTTP sign-in and the prompt for a link another application opens are shown here.
FocusScope {
    id: root

    required property WebTab tab
    // The downloads list the bar's button opens.
    property WebDownloads downloads: null
    readonly property WebTabViewModel model: view
    // The find bar's state, for the window's Find commands.
    readonly property WebPageFind find: pageFind
    // The window's Find commands for this page.
    readonly property var findCommand: ({
        find: function() { pageFind.show() },
        findNext: function() { pageFind.show(); pageFind.next() },
        findPrevious: function() { pageFind.show(); pageFind.previous() },
        useSelection: function() { root.findSelection() }
    })
    // The window's zoom commands for this page.
    readonly property var documentZoom: ({
        zoomIn: function() { view.zoomIn() },
        zoomOut: function() { view.zoomOut() },
        actualSize: function() { view.actualSize() }
    })
    // What the page asks of the person (its dialogs), shown over the page: a component given
    // `tab`, loaded here.

    objectName: "webTabView"

    WebTabViewModel {
        id: view

        tab: root.tab
        onShownChanged: root.place()
    }

    WebPageFind {
        id: pageFind

        tab: root.tab
    }

    // Looks for the text selected in the page.
    function findSelection() {
        if (!root.tab || !root.tab.view)
            return
        root.tab.view.runJavaScript("window.getSelection().toString()", text => {
            if (typeof text === "string" && text.length > 0) {
                pageFind.show()
                pageFind.setQuery(text)
            }
        })
    }

    // Puts the tab's page in this view while it draws it, and lets go of it otherwise.
    function place() {
        const page = root.tab ? root.tab.view : null
        if (!page)
            return
        if (view.shown) {
            page.parent = pageHost
            page.anchors.fill = pageHost
            page.visible = true
        } else if (page.parent === pageHost) {
            page.anchors.fill = undefined
            page.parent = null
        }
    }

    Component.onCompleted: {
        view.appear()
        place()
    }
    Component.onDestruction: {
        const page = root.tab ? root.tab.view : null
        if (page && page.parent === pageHost) {
            page.anchors.fill = undefined
            page.parent = null
        }
        view.disappear()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        WebTabBar {
            id: bar

            view: view
            downloads: root.downloads
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 6
            Layout.bottomMargin: 6
        }

        // Keeps its height while nothing loads, so the page below doesn't move.
        Item {
            objectName: "webLoadingLine"
            Layout.fillWidth: true
            implicitHeight: 2
            opacity: view.lineOpacity

            Rectangle {
                objectName: "webLoadingValue"
                width: parent.width * view.lineValue
                height: parent.height
                color: Env.colors.accent
            }
        }

        WebFindBar {
            find: pageFind
            visible: pageFind.open
            Layout.fillWidth: true
        }

        Item {
            id: pageArea

            objectName: "webPageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Item {
                id: pageHost

                objectName: "webPageHost"
                anchors.fill: parent
            }

            Rectangle {
                objectName: "webElsewhere"
                anchors.fill: parent
                visible: !view.shown
                color: Env.colors.windowBackground

                Column {
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12

                    ContentUnavailable {
                        anchors.horizontalCenter: parent.horizontalCenter
                        title: view.elsewhereTitle
                        systemImage: "macwindow.on.rectangle"
                        maximumTextWidth: parent.width
                    }
                    Button {
                        objectName: "webShowHere"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Show Here")
                        onClicked: view.claimTab(true)
                    }
                }
            }

            Rectangle {
                objectName: "webProblem"
                anchors.fill: parent
                visible: view.panelTitle.length > 0
                color: Env.colors.page

                Column {
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12

                    ContentUnavailable {
                        anchors.horizontalCenter: parent.horizontalCenter
                        title: view.panelTitle
                        systemImage: view.panelSymbol
                        description: view.panelText
                        maximumTextWidth: parent.width
                    }
                    Button {
                        objectName: "webTryAgain"
                        visible: view.panelRetries
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Try Again")
                        onClicked: view.tryAgain()
                    }
                }
            }

            // The agent's control and pointer over the page.
            AgentOverlay {
                anchors.fill: parent
                z: 1
                itemID: root.tab ? root.tab.itemID : ""
                url: root.tab ? root.tab.address : ""
            }

            // The page's own dialogs and the HTTP sign-in it asks for, over the page.
            WebTabOverlays {
                anchors.fill: parent
                z: 2
                tab: root.tab
            }
        }
    }

    // Zoom In also answers Ctrl+=, next to the menu's Ctrl++.
    Shortcut {
        sequence: "Ctrl+="
        enabled: root.activeFocus
        onActivated: view.zoomIn()
    }
    // The keys of the bar, while this view holds the focus.
    Shortcut {
        sequences: ["Ctrl+L", "Alt+D", "F6"]
        enabled: root.activeFocus
        onActivated: bar.editAddress()
    }
    Shortcut {
        sequence: "Alt+Left"
        enabled: root.activeFocus && !view.typing
        onActivated: view.goBack()
    }
    Shortcut {
        sequence: "Alt+Right"
        enabled: root.activeFocus && !view.typing
        onActivated: view.goForward()
    }
    Shortcut {
        sequence: "F5"
        enabled: root.activeFocus
        onActivated: view.reloadPage()
    }
    Shortcut {
        sequence: "Ctrl+."
        enabled: root.activeFocus && root.tab !== null && root.tab.loading && !bar.agentActing
        onActivated: view.stopLoading()
    }
    Dialog {
        objectName: "webOpenElsewhere"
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
