import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// The account corner at the foot of the sidebar: the account's avatar and name (or "Not signed
// in") as a button that opens the account menu.
Item {
    id: corner

    property AppModel app
    readonly property alias model: cornerModel

    // The Settings window, on the page the menu just chose; the Usage window.
    signal openSettings()
    signal openUsage()

    implicitHeight: button.implicitHeight
    implicitWidth: button.implicitWidth

    AccountCornerModel {
        id: cornerModel

        app: corner.app
        onOpenSettings: corner.openSettings()
        onOpenUsage: corner.openUsage()
    }

    Item {
        id: button

        objectName: "accountButton"
        anchors.fill: parent
        implicitHeight: 30
        implicitWidth: row.implicitWidth
        Accessible.role: Accessible.Button
        Accessible.name: cornerModel.accessibleName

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
                color: cornerModel.signedIn ? "transparent" : SidebarLook.faded(Env.colors.text, 0.1)
                gradient: cornerModel.signedIn ? avatarGradient : undefined
                Accessible.ignored: true

                Gradient {
                    id: avatarGradient

                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: avatar.look.colors[0] }
                    GradientStop { position: 0.5; color: avatar.look.colors[1] }
                    GradientStop { position: 1; color: avatar.look.colors[2] }
                }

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
            onTapped: {
                const menu = accountMenu.createObject(corner)
                menu.closed.connect(menu.destroy)
                menu.popup(button, 0, -menu.implicitHeight)
            }
        }
    }

    Component {
        id: accountMenu

        EntriesMenu {
            objectName: "accountMenu"
            entries: cornerModel.entries
            onTriggeredAction: action => cornerModel.trigger(action)
        }
    }
}
