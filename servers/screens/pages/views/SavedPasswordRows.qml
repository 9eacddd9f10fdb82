import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerPages

// The "Saved password" section of a server's page: whether one is saved; showing or copying it
// after the device's owner typed their login password; forgetting it on every device.
FormSection {
    id: section

    required property SavedPasswordModel password

    objectName: "savedPasswordSection"
    header: qsTr("Saved password")
    footer: password.footer

    Label {
        objectName: "noPassword"
        visible: !section.password.saved
        text: qsTr("No password saved")
        color: Env.colors.secondaryText
    }
    PageRow {
        objectName: "passwordRow"
        visible: section.password.saved
        label: section.password.passwordLabel
        value: section.password.passwordValue
        monospaced: section.password.revealed
    }
    PageRow {
        objectName: "sudoRow"
        visible: section.password.saved && section.password.sudoShown
        label: qsTr("sudo password")
        value: section.password.sudoValue
        monospaced: true
    }
    RowLayout {
        visible: section.password.saved
        spacing: 12

        SymbolButton {
            objectName: "showPassword"
            text: section.password.revealed ? qsTr("Hide") : qsTr("Show")
            systemImage: section.password.revealed ? "eye.slash" : "eye"
            onClicked: section.password.toggleShown()
        }
        SymbolButton {
            objectName: "copyPassword"
            text: section.password.copied ? qsTr("Copied") : qsTr("Copy")
            systemImage: section.password.copied ? "checkmark" : "doc.on.doc"
            onClicked: section.password.copy()
        }
    }
    ProblemLabel {
        objectName: "revealProblem"
        text: section.password.saved ? section.password.revealProblem : ""
    }
    SymbolButton {
        objectName: "forgetPassword"
        visible: section.password.saved
        text: qsTr("Forget Saved Password…")
        tint: Look.destructiveColor
        onClicked: confirm.open()
    }

    // A copied password is marked concealed and taken off the clipboard again after a minute.
    Connections {
        target: section.password

        function onCopyRequested(secret) {
            Clipboard.copy(secret, true)
        }
    }

    AppDialog {
        id: confirm

        objectName: "forgetDialog"
        title: section.password.forgetTitle
        standardButtons: Dialog.Cancel
        anchors.centerIn: Overlay.overlay

        ColumnLayout {
            spacing: 12

            Label {
                Layout.maximumWidth: 320
                text: qsTr("It's forgotten on all your devices. A device whose own key isn't installed here will ask for it again.")
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "forgetConfirm"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Forget")
                palette.buttonText: Look.destructiveColor
                onClicked: {
                    confirm.close()
                    section.password.forget()
                }
            }
        }
    }
}
