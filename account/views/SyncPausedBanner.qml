import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The sidebar's banner while sync waits for the master password (a device was removed from the
// account): it unlocks in place. It takes no room at any other time.
Item {
    id: banner

    readonly property UnlockAccount unlock: prompts.unlock

    objectName: "syncPausedBanner"
    visible: prompts.syncPaused
    implicitHeight: visible ? column.implicitHeight + 24 : 0

    AccountPrompts {
        id: prompts
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.35)
    }

    ColumnLayout {
        id: column

        x: 12
        y: 12
        width: banner.width - 24
        spacing: 8
        enabled: banner.unlock !== null && !banner.unlock.working

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Symbol {
                Layout.alignment: Qt.AlignTop
                name: "lock.fill"
                size: 13
                color: Env.colors.text
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Sync paused: enter your master password")
                wrapMode: Text.Wrap
                font.weight: Font.DemiBold
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            TextField {
                objectName: "bannerPassword"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: qsTr("Master password")
                text: banner.unlock ? banner.unlock.password : ""
                onTextEdited: banner.unlock.password = text
                onAccepted: banner.unlock.unlock()
            }
            BusyIndicator {
                objectName: "bannerWorking"
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                visible: banner.unlock !== null && banner.unlock.working
                running: visible
            }
            ThemedPrimaryButton {
                objectName: "bannerUnlock"
                text: qsTr("Unlock")
                enabled: banner.unlock !== null && banner.unlock.canUnlock
                onClicked: banner.unlock.unlock()
            }
        }

        Label {
            objectName: "bannerProblem"
            Layout.fillWidth: true
            visible: text.length > 0
            text: banner.unlock ? banner.unlock.problem : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.red
        }
    }
}
