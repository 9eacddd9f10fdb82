import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// A server's VPN row in the sidebar: its shield, "VPN" and the Off / All / Network picker (below
// the title when the row is narrow), the status line while the VPN runs through the server, and
// the approval card while getting the VPN allowed needs the person, and the sheet asking for the
// password sudo needs to install the helper. Its menu turns the VPN off or hides the row; a swipe
// to the left hides it too.
Item {
    id: vpnRow

    property QtObject app
    property string serverID
    property real rowScale: 1

    objectName: "serverVPNRow"
    implicitHeight: body.implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("VPN through %1").arg(vpn.serverName)

    ServerVPNModel {
        id: vpn

        app: vpnRow.app
        serverID: vpnRow.serverID
    }

    // sudo's password for installing the tunnel helper: handed to the install, never kept.
    Popup {
        id: passwordSheet

        objectName: "helperPasswordSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        // Opened and closed by the model's state (Escape closes it too, which cancels).
        readonly property bool wanted: vpn.passwordShown
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        onClosed: {
            helperPassword.clear()
            if (vpn.passwordShown)
                vpn.cancelPassword()
        }
        onOpened: helperPassword.forceActiveFocus()

        function submit() {
            if (helperPassword.text.length === 0 || vpn.passwordBusy)
                return
            const typed = helperPassword.text
            helperPassword.clear()
            vpn.submitPassword(typed)
        }

        contentItem: ColumnLayout {
            spacing: 10

            SymbolLabel {
                title: qsTr("Install the Tunnel Helper")
                systemImage: "lock.shield.fill"
                font.weight: Font.DemiBold
            }
            Label {
                Layout.maximumWidth: 360
                text: qsTr("sudo asks for the password of %1 to install Vantle's tunnel helper. Vantle hands it to sudo and keeps it nowhere.").arg(vpn.passwordUser)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            TextField {
                id: helperPassword

                objectName: "helperPassword"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: qsTr("Password of %1").arg(vpn.passwordUser)
                enabled: !vpn.passwordBusy
                onAccepted: passwordSheet.submit()
            }
            Label {
                objectName: "helperPasswordMistake"
                Layout.maximumWidth: 360
                visible: text.length > 0
                text: vpn.passwordMistake
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.orange
            }
            RowLayout {
                Spinner {
                    visible: vpn.passwordBusy
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "helperPasswordCancel"
                    text: qsTr("Cancel")
                    enabled: !vpn.passwordBusy
                    onClicked: vpn.cancelPassword()
                }
                ThemedPrimaryButton {
                    objectName: "helperPasswordInstall"
                    text: qsTr("Install")
                    isDefault: true
                    enabled: helperPassword.text.length > 0 && !vpn.passwordBusy
                    onClicked: passwordSheet.submit()
                }
            }
        }
    }

    function openMenu(x, y) {
        menu.popup(vpnRow, x, y)
    }

    Keys.onMenuPressed: openMenu(16, height / 2)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            openMenu(16, height / 2)
            event.accepted = true
        } else if (event.key === Qt.Key_Delete) {
            vpn.hideRow()
            event.accepted = true
        }
    }

    Rectangle {
        id: body

        x: slide.x
        width: parent.width
        implicitHeight: lines.implicitHeight + 10
        radius: 8
        color: Qt.alpha(palette.highlight, 0.09)
        border.width: vpnRow.activeFocus ? 1 : 0
        border.color: palette.highlight

        ColumnLayout {
            id: lines

            x: 8
            y: 5
            width: parent.width - 16
            spacing: 3

            GridLayout {
                id: heading

                // The picker at its own size, three segments of at least 60 points.
                readonly property real pickerIdeal: 190
                // Wide when the title and the picker fit side by side.
                readonly property bool wide: width >= title.implicitWidth + 8 + 4 + 8 + pickerIdeal

                Layout.fillWidth: true
                columns: wide ? 3 : 1
                columnSpacing: 8
                rowSpacing: 5

                RowLayout {
                    id: title

                    spacing: 8
                    Symbol {
                        objectName: "vpnIcon"
                        Layout.preferredWidth: 18
                        name: vpn.icon
                        size: 13
                        color: vpn.routed ? palette.highlight : Env.colors.secondaryText
                    }
                    Label {
                        text: "VPN"
                        font.weight: Font.Medium
                        font.pixelSize: Look.scaledFont("body", vpnRow.rowScale).pixelSize
                    }
                }
                Item {
                    visible: heading.wide
                    Layout.fillWidth: true
                    Layout.minimumWidth: 4
                }
                ThemedSegments {
                    id: picker

                    objectName: "vpnPicker"
                    Layout.leftMargin: heading.wide ? 0 : 26
                    Accessible.name: qsTr("VPN through %1").arg(vpn.serverName)
                    model: vpn.choiceLabels.map((text, i) => ({value: i, text: text}))
                    currentValue: vpn.choice
                    // Below the title, the segments keep their own widths while they fit and
                    // share what room there is when they don't.
                    readonly property real room: vpnRow.width - 16 - 26
                    segmentWidth: heading.wide || room >= heading.pickerIdeal ? 0 : Math.max(40, room / 3)
                    onActivated: value => vpn.choose(value)
                }
            }

            Label {
                objectName: "vpnStatus"
                Layout.fillWidth: true
                Layout.leftMargin: 26
                visible: text.length > 0
                text: vpn.statusText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: vpn.statusProblem ? Env.colors.orange : Env.colors.secondaryText
                font.pixelSize: Look.scaledFont("caption", vpnRow.rowScale).pixelSize
            }

            Loader {
                Layout.fillWidth: true
                Layout.topMargin: 4
                active: vpn.approvalShown
                visible: active
                sourceComponent: ApprovalCard {
                    card: vpn.card
                    rowScale: vpnRow.rowScale
                    onAction: name => vpn.runCardAction(name)
                }
            }
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: eventPoint => vpnRow.openMenu(eventPoint.position.x, eventPoint.position.y)
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onTapped: vpnRow.forceActiveFocus()
        }
    }

    // The swipe: the row slides left over its "Hide" action; a full swipe performs it.
    Item {
        id: slide

        x: 0
    }
    Rectangle {
        objectName: "hideAction"
        anchors.right: parent.right
        height: body.height
        width: Math.max(0, -slide.x)
        visible: width > 0
        radius: 8
        color: "gray"
        clip: true

        SymbolLabel {
            anchors.centerIn: parent
            systemImage: "eye.slash"
            title: qsTr("Hide")
            color: "white"
        }
        TapHandler {
            onTapped: vpn.hideRow()
        }
    }
    DragHandler {
        id: swipe

        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        acceptedDevices: PointerDevice.TouchScreen
        onTranslationChanged: if (active) slide.x = Math.min(0, Math.max(-vpnRow.width, translation.x))
        onActiveChanged: {
            if (active)
                return
            if (-slide.x > vpnRow.width * 0.6)
                vpn.hideRow()
            else if (-slide.x > 60)
                slide.x = -72
            else
                slide.x = 0
        }
    }

    Menu {
        id: menu

        SymbolMenuItem {
            objectName: "turnOffItem"
            text: qsTr("Turn Off")
            symbol: "power"
            visible: vpn.routed
            height: visible ? implicitHeight : 0
            onTriggered: vpn.turnOff()
        }
        SymbolMenuItem {
            objectName: "hideRowItem"
            text: qsTr("Hide VPN Row")
            symbol: "eye.slash"
            onTriggered: vpn.hideRow()
        }
    }
}
