import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// The row above a web page: back, forward, reload or stop, the address (a button that turns into
// a field for typing an address), the agent's access button and the downloads button.
RowLayout {
    id: bar

    required property WebTabViewModel view
    property WebDownloads downloads: null
    readonly property WebTab tab: view.tab
    // The agent acts in this tab now: Ctrl+. doesn't stop the page then.
    readonly property bool agentActing: accessButton.access.acting

    // Opens the field with the whole address, selected.
    function editAddress() {
        if (view.typing)
            field.selectAll()
        view.editAddress()
    }

    objectName: "webBar"
    spacing: 10

    Row {
        Layout.alignment: Qt.AlignVCenter
        spacing: 2

        WebBarButton {
            objectName: "webBack"
            text: qsTr("Back")
            symbol: "chevron.backward"
            enabled: bar.tab !== null && bar.tab.canGoBack
            onClicked: bar.view.goBack()
        }
        WebBarButton {
            objectName: "webForward"
            text: qsTr("Forward")
            symbol: "chevron.forward"
            enabled: bar.tab !== null && bar.tab.canGoForward
            onClicked: bar.view.goForward()
        }
        WebBarButton {
            objectName: "webStop"
            visible: bar.tab !== null && bar.tab.loading
            text: qsTr("Stop")
            help: bar.view.stopHelp
            symbol: "xmark"
            onClicked: bar.view.stopLoading()
        }
        WebBarButton {
            objectName: "webReload"
            visible: !(bar.tab !== null && bar.tab.loading)
            enabled: bar.tab !== null
            text: qsTr("Reload")
            symbol: "arrow.clockwise"
            onClicked: bar.view.reloadPage()
        }
    }

    Rectangle {
        objectName: "webAddressArea"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: Math.max(32, area.implicitHeight)
        radius: 9
        color: Qt.rgba(Env.colors.tertiaryFill.r, Env.colors.tertiaryFill.g, Env.colors.tertiaryFill.b,
                       Env.colors.tertiaryFill.a * 0.6)

        RowLayout {
            id: area

            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 4

            ToolButton {
                objectName: "webForwardBadge"
                visible: !bar.view.typing && bar.view.forwardBadge.length > 0
                flat: true
                focusPolicy: Qt.NoFocus
                implicitWidth: 22
                implicitHeight: 22
                padding: 0
                Accessible.name: bar.view.forwardBadge
                ToolTip.text: bar.view.forwardBadge
                ToolTip.visible: hovered
                ToolTip.delay: 800
                onClicked: bar.view.revealForward()
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: "arrow.left.arrow.right"
                        size: 13
                        color: Env.colors.secondaryText
                    }
                }
            }

            AbstractButton {
                objectName: "webAddressButton"
                visible: !bar.view.typing
                Layout.fillWidth: true
                Layout.fillHeight: true
                focusPolicy: Qt.NoFocus
                Accessible.name: qsTr("Address")
                Accessible.description: qsTr("Edits the address")
                onClicked: bar.view.editAddress()
                contentItem: Label {
                    objectName: "webAddressText"
                    text: bar.tab !== null ? bar.tab.addressText : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: Env.colors.text
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    Accessible.ignored: true
                }
            }

            TextField {
                id: field

                objectName: "webAddress"
                visible: bar.view.typing
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                font.pixelSize: 15
                background: null
                leftPadding: 0
                rightPadding: 0
                placeholderText: qsTr("Address")
                Accessible.name: qsTr("Address")
                selectByMouse: true
                text: bar.view.typed
                onTextEdited: bar.view.typed = text
                onAccepted: bar.view.commitTyped()
                Keys.onEscapePressed: bar.view.cancelTyping()
                // Focus moved elsewhere in the window ends typing; another window taking the focus doesn't.
                onActiveFocusChanged: if (!activeFocus && visible && Window.active) bar.view.cancelTyping()
                onVisibleChanged: {
                    if (!visible)
                        return
                    bar.view.beginTyping()
                    forceActiveFocus()
                    Qt.callLater(() => field.selectAll())
                }
            }

            // Clears the shown address (the field opens empty) or what was typed (the focus stays).
            ToolButton {
                objectName: "webClearAddress"
                visible: bar.view.typing ? bar.view.typed.length > 0 : bar.view.clearShown
                flat: true
                focusPolicy: Qt.NoFocus
                implicitWidth: 22
                implicitHeight: 22
                padding: 0
                Accessible.name: qsTr("Clear Address")
                onClicked: {
                    if (bar.view.typing) {
                        bar.view.typed = ""
                        field.forceActiveFocus()
                    } else {
                        bar.view.editEmpty()
                    }
                }
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: "xmark.circle.fill"
                        size: 15
                        color: Env.colors.secondaryText
                    }
                }
            }
        }
    }

    AgentAccessButton {
        id: accessButton

        Layout.alignment: Qt.AlignVCenter
        itemID: bar.tab !== null ? bar.tab.itemID : ""
        url: bar.tab !== null ? bar.tab.address : ""
    }

    WebDownloadsButton {
        Layout.alignment: Qt.AlignVCenter
        downloads: bar.downloads
    }
}
