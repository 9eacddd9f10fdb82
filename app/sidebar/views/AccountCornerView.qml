import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar
import Vantle.Usage

// The account corner at the foot of the sidebar: the usage glance (while there are plan or
// custom-provider bars to show) over the account's avatar and name (or "Not signed in") as a
// button that opens the account menu; the menu's "Sign Out…" asks first.
ColumnLayout {
    id: corner

    property AppModel app
    readonly property alias model: cornerModel
    readonly property alias usage: usageMenu

    // The Settings window, on the page the menu just chose; the Usage window.
    signal openSettings()
    signal openUsage()

    // The menu holds the entries as they are when it opens: usage rows that come in while it is
    // open would grow it and move its items under the pointer (a click meant for "Account"
    // landing on "Sign Out…"); it shows them the next time.
    function openMenu() {
        const menu = accountMenu.createObject(corner, { entries: cornerModel.entries })
        menu.closed.connect(menu.destroy)
        menu.popup(button, 0, -menu.implicitHeight)
    }

    spacing: 10

    AccountCornerModel {
        id: cornerModel

        app: corner.app
        active: corner.visible
        usageEntries: usageMenu.entries
        onOpenSettings: corner.openSettings()
        onOpenUsage: corner.openUsage()
    }

    AccountUsageMenu {
        id: usageMenu

        app: corner.app
    }

    // The usage glance: one row per plan bar and custom-provider bar; it opens the Usage window.
    ItemDelegate {
        id: glance

        objectName: "usageGlance"
        Layout.fillWidth: true
        visible: cornerModel.hasPlanInfo
        padding: 0
        hoverEnabled: true
        background: null
        Accessible.role: Accessible.Button
        Accessible.name: usageMenu.glance.map(row => row.title + " " + row.label).join(", ")
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: qsTr("Usage: estimated cost by day, server, chat, key and model")
        onClicked: corner.openUsage()

        contentItem: ColumnLayout {
            spacing: 6

            Repeater {
                model: usageMenu.glance

                delegate: ColumnLayout {
                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 3

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        Label {
                            Layout.fillWidth: true
                            text: modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 11
                            color: Env.colors.secondaryText
                        }

                        Label {
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Env.colors.secondaryText
                        }
                    }

                    PlanLimitBar {
                        Layout.fillWidth: true
                        visible: modelData.bar
                        bar: modelData
                    }
                }
            }
        }
    }

    Item {
        id: button

        objectName: "accountButton"
        Layout.fillWidth: true
        implicitHeight: 30
        implicitWidth: row.implicitWidth
        activeFocusOnTab: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: cornerModel.accessibleName
        Accessible.onPressAction: corner.openMenu()
        Keys.onSpacePressed: corner.openMenu()
        Keys.onReturnPressed: corner.openMenu()
        Keys.onEnterPressed: corner.openMenu()

        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: 6
            visible: button.activeFocus
            color: "transparent"
            border.width: 2
            border.color: Env.colors.highlight
        }

        RowLayout {
            id: row

            anchors.fill: parent
            spacing: 10

            Rectangle {
                id: avatar

                readonly property var look: SidebarLook.avatar(Env.themeColor, Env.dark)

                objectName: "avatar"
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                radius: 13
                readonly property color plain: SidebarLook.faded(Env.colors.text, 0.1)

                // Signed in: the account's gradient; signed out: one plain fill.
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: cornerModel.signedIn ? avatar.look.colors[0] : avatar.plain }
                    GradientStop { position: 0.5; color: cornerModel.signedIn ? avatar.look.colors[1] : avatar.plain }
                    GradientStop { position: 1; color: cornerModel.signedIn ? avatar.look.colors[2] : avatar.plain }
                }
                Accessible.ignored: true

                Label {
                    objectName: "initial"
                    anchors.centerIn: parent
                    visible: cornerModel.initial.length > 0
                    text: cornerModel.initial
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: avatar.look.onAvatar
                }

                Symbol {
                    anchors.centerIn: parent
                    visible: cornerModel.initial.length === 0
                    name: "person.fill"
                    size: 12
                    color: cornerModel.signedIn ? avatar.look.onAvatar : Env.colors.secondaryText
                }

                // The attention dot while sync waits for the master password.
                Rectangle {
                    objectName: "attentionDot"
                    visible: cornerModel.needsUnlock
                    width: 12
                    height: 12
                    radius: 6
                    x: parent.width - width / 2 - 2
                    y: -width / 2 + 2
                    color: Env.colors.windowBackground
                    Accessible.ignored: true

                    Rectangle {
                        anchors.centerIn: parent
                        width: 9
                        height: 9
                        radius: 4.5
                        color: Env.colors.orange
                    }
                }
            }

            Label {
                objectName: "accountLabel"
                Layout.fillWidth: true
                text: cornerModel.label
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: cornerModel.signedIn ? Env.colors.text : Env.colors.secondaryText
            }

            Symbol {
                Layout.leftMargin: 4
                name: "chevron.up.chevron.down"
                size: 10
                color: SidebarLook.faded(Env.colors.secondaryText, 0.7)
            }
        }

        TapHandler {
            onTapped: corner.openMenu()
        }
    }

    Component {
        id: accountMenu

        EntriesMenu {
            objectName: "accountMenu"
            onTriggeredAction: action => cornerModel.trigger(action)
        }
    }

    AppDialog {
        id: signOutQuestion

        objectName: "signOutQuestion"
        title: cornerModel.signOutTitle
        width: 380
        // Closed by either button, Escape or the model: the question is then over.
        onClosed: cornerModel.answerSignOut(false)

        Connections {
            target: cornerModel

            function onChanged() {
                if (cornerModel.confirmingSignOut && !signOutQuestion.visible)
                    signOutQuestion.open()
                else if (!cornerModel.confirmingSignOut && signOutQuestion.visible)
                    signOutQuestion.close()
            }
        }

        Label {
            objectName: "signOutMessage"
            width: parent.width
            text: cornerModel.signOutMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "cancelSignOut"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }

            Button {
                objectName: "confirmSignOut"
                text: qsTr("Sign Out")
                palette.buttonText: Env.colors.red
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: cornerModel.answerSignOut(true)
            }
        }
    }
}
