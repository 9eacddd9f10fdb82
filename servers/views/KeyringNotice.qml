import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// Says plainly that the desktop keyring is locked or not running and how to fix it (at the top of
// the sidebar, and in the add-server wizard when this device's key is missing for it); offers to
// unlock it or try again, and, with the person's consent, to keep this device's SSH key in a key
// file instead.
Rectangle {
    id: notice

    // The app's KeyringAccess.
    required property QtObject keyring

    objectName: "keyringNotice"
    visible: keyring.unavailable
    implicitHeight: visible ? column.implicitHeight + 20 : 0
    radius: 8
    color: Env.colors.card
    border.width: 0.5
    border.color: Env.colors.separator

    ColumnLayout {
        id: column

        x: 10
        y: 10
        width: parent.width - 20
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Symbol {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: "lock.fill"
                size: 12
                color: Env.colors.orange
            }

            Label {
                objectName: "keyringTitle"
                Layout.fillWidth: true
                text: notice.keyring.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.weight: Font.DemiBold
                color: Env.colors.text
            }
        }

        Label {
            objectName: "keyringDetail"
            Layout.fillWidth: true
            text: notice.keyring.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }

        Label {
            objectName: "keyringProblem"
            Layout.fillWidth: true
            visible: text.length > 0
            text: notice.keyring.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.red
        }

        Flow {
            Layout.fillWidth: true
            spacing: 6

            Button {
                objectName: "keyringRetry"
                text: notice.keyring.retryTitle
                enabled: !notice.keyring.working
                onClicked: notice.keyring.unlock()
            }

            Button {
                objectName: "keyringKeyFile"
                visible: notice.keyring.offersKeyFile
                text: qsTr("Keep Key in a File…")
                onClicked: consent.open()
            }
        }
    }

    KeyFileConsent {
        id: consent

        keyring: notice.keyring
    }
}
