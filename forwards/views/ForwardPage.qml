import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Forwards

// The page of one saved port forward: its name and server with Open, Edit and Start or Stop at
// the top; then what it does and its status, route and address; serving it through the VPN (a
// local forward); its traffic while it runs; help
// for a proxy; and the switch that starts it with the app. `page` (a ForwardPageModel) words
// everything; this lays it out.
Item {
    id: root

    required property ForwardPageModel page

    objectName: "forwardPage"

    CanvasBackground {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The title, the server, and the page's actions.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "pageTitle"
                    Layout.fillWidth: true
                    text: root.page.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }

                Label {
                    objectName: "pageSubtitle"
                    Layout.fillWidth: true
                    text: root.page.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Env.colors.secondaryText
                }
            }

            Button {
                objectName: "openButton"
                visible: root.page.showsOpen
                enabled: root.page.running
                onClicked: root.page.open()
                ToolTip.visible: hovered
                ToolTip.text: root.page.openHelp
                ToolTip.delay: 600
                contentItem: SymbolLabel {
                    title: root.page.openTitle
                    systemImage: "arrow.up.forward.app"
                    color: parent.enabled ? Env.colors.text : Env.colors.tertiaryText
                }
            }

            Button {
                objectName: "editButton"
                onClicked: root.page.edit()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Edit this forwarding")
                ToolTip.delay: 600
                contentItem: SymbolLabel {
                    title: qsTr("Edit")
                    systemImage: "slider.horizontal.3"
                    color: Env.colors.text
                }
            }

            Button {
                objectName: "startStopButton"
                onClicked: root.page.startOrStop()
                ToolTip.visible: hovered
                ToolTip.text: root.page.startStopHelp
                ToolTip.delay: 600
                contentItem: SymbolLabel {
                    objectName: "startStopLabel"
                    title: root.page.startStopTitle
                    systemImage: root.page.startStopSymbol
                    color: Env.colors.text
                }
            }
        }

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true
            background: null

            FormSection {
                objectName: "forwardSection"
                header: root.page.header
                footer: root.page.footer

                // Status.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        Layout.alignment: Qt.AlignTop
                        text: qsTr("Status")
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignRight
                        spacing: 8

                        SymbolLabel {
                            objectName: "statusRunning"
                            Layout.alignment: Qt.AlignRight
                            visible: root.page.statusKind === "running"
                            title: root.page.statusText
                            systemImage: "circle.fill"
                            symbolSize: 8
                            color: Env.colors.green
                        }

                        TextEdit {
                            objectName: "statusText"
                            Layout.alignment: Qt.AlignRight
                            Layout.maximumWidth: root.width * 0.6
                            visible: root.page.statusKind !== "running"
                            text: root.page.statusText
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: root.page.statusKind === "failed" || root.page.statusKind === "inUse"
                            wrapMode: TextEdit.Wrap
                            horizontalAlignment: TextEdit.AlignRight
                            color: root.page.statusKind === "failed" || root.page.statusKind === "inUse"
                                   ? Env.colors.orange : Env.colors.secondaryText
                            font.pixelSize: 13
                        }

                        // The answers to a port another program holds.
                        RowLayout {
                            objectName: "portInUseButtons"
                            Layout.alignment: Qt.AlignRight
                            visible: root.page.statusKind === "inUse"
                            spacing: 8

                            Button {
                                objectName: "usePortButton"
                                visible: root.page.usePortTitle.length > 0
                                text: root.page.usePortTitle
                                onClicked: root.page.usePort()
                                ToolTip.visible: hovered
                                ToolTip.text: root.page.usePortHelp
                                ToolTip.delay: 600
                            }

                            Button {
                                objectName: "retryButton"
                                text: qsTr("Retry")
                                onClicked: root.page.retry()
                                ToolTip.visible: hovered
                                ToolTip.text: root.page.retryHelp
                                ToolTip.delay: 600
                            }
                        }
                    }
                }

                // A problem the running forward reports.
                RowLayout {
                    objectName: "warningRow"
                    Layout.fillWidth: true
                    visible: root.page.warning.length > 0
                    spacing: 6

                    Symbol {
                        Layout.alignment: Qt.AlignTop
                        name: "exclamationmark.triangle.fill"
                        size: 13
                        color: Env.colors.orange
                    }

                    TextEdit {
                        objectName: "warningText"
                        Layout.fillWidth: true
                        text: root.page.warning
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: Env.colors.orange
                        font.pixelSize: 13
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        text: qsTr("Route")
                    }

                    TextEdit {
                        objectName: "routeText"
                        Layout.fillWidth: true
                        text: root.page.route
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        horizontalAlignment: TextEdit.AlignRight
                        color: Env.colors.text
                        font.pixelSize: 13
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Label {
                        text: qsTr("Use")
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    TextEdit {
                        objectName: "addressText"
                        text: root.page.address
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        color: Env.colors.text
                        font.family: Look.fixedFontFamily
                        font.pixelSize: 13
                    }

                    ToolButton {
                        id: copyButton

                        objectName: "copyAddressButton"
                        flat: true
                        onClicked: {
                            Clipboard.copy(root.page.copyText)
                            copied.noteCopied()
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Copy the address")
                        ToolTip.delay: 600
                        Accessible.name: copied.text

                        CopyFeedback {
                            id: copied

                            title: qsTr("Copy")
                        }

                        contentItem: Symbol {
                            objectName: "copySymbol"
                            name: copied.symbol
                            size: 13
                            color: Env.colors.secondaryText
                        }
                    }
                }

                // Where it listens, when that is beyond this computer's loopback.
                RowLayout {
                    objectName: "exposureRow"
                    Layout.fillWidth: true
                    visible: root.page.exposure.length > 0
                    spacing: 6

                    Symbol {
                        Layout.alignment: Qt.AlignTop
                        name: "exclamationmark.triangle.fill"
                        size: 13
                        color: Env.colors.orange
                    }

                    Label {
                        objectName: "exposureText"
                        Layout.fillWidth: true
                        text: root.page.exposure
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Env.colors.secondaryText
                    }
                }
            }

            // Serving it inside the VPN: where it is reached then, and the button that does it.
            FormSection {
                objectName: "vpnSection"
                visible: root.page.canServe
                header: qsTr("VPN")

                RowLayout {
                    objectName: "vpnAddressRow"
                    Layout.fillWidth: true
                    visible: root.page.served
                    spacing: 12

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Inside the VPN")
                    }

                    TextEdit {
                        objectName: "vpnAddressText"
                        text: root.page.vpnAddress
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        color: Env.colors.text
                        font.family: Look.fixedFontFamily
                        font.pixelSize: 13
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        objectName: "vpnNote"
                        Layout.fillWidth: true
                        text: root.page.vpnNote
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Env.colors.secondaryText
                    }

                    Button {
                        objectName: "serveButton"
                        onClicked: root.page.serveOrStop()
                        contentItem: SymbolLabel {
                            objectName: "serveLabel"
                            title: root.page.serveTitle
                            systemImage: "lock.shield"
                            color: Env.colors.text
                        }
                    }
                }
            }

            FormSection {
                objectName: "trafficSection"
                visible: root.page.running
                header: qsTr("Traffic")

                // Plain rows, not a repeater: their texts change every second while it runs.
                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Connections")
                    }

                    Label {
                        objectName: "connectionsText"
                        text: root.page.connections
                        textFormat: Text.PlainText
                        color: Env.colors.secondaryText
                    }
                }

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Sent")
                    }

                    Label {
                        objectName: "sentText"
                        text: root.page.sent
                        textFormat: Text.PlainText
                        color: Env.colors.secondaryText
                    }
                }

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Received")
                    }

                    Label {
                        objectName: "receivedText"
                        text: root.page.received
                        textFormat: Text.PlainText
                        color: Env.colors.secondaryText
                    }
                }
            }

            FormSection {
                objectName: "proxySection"
                visible: root.page.showsProxyHelp
                header: qsTr("Using the proxy")

                TextEdit {
                    objectName: "proxyHelp"
                    Layout.fillWidth: true
                    text: root.page.proxyHelp
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Env.colors.text
                    font.pixelSize: 13
                }
            }

            FormSection {
                ThemedSwitch {
                    objectName: "startWithAppSwitch"
                    Layout.fillWidth: true
                    text: qsTr("Start when Vantle opens")
                    checked: root.page.startAutomatically
                    onToggled: {
                        root.page.setStartAutomatically(checked)
                        checked = Qt.binding(() => root.page.startAutomatically)
                    }
                }
            }
        }
    }
}
