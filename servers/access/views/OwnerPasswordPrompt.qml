import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess

// Asks for this device's login password before a secret is shown; opens while the check asks.
Popup {
    id: prompt

    required property DeviceOwnerCheck check

    objectName: "ownerPasswordPrompt"
    anchors.centerIn: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape
    visible: check.asking
    onClosed: if (check.asking) check.cancel()
    onOpened: password.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 10

        SymbolLabel {
            title: qsTr("Vantle wants to check it's you")
            systemImage: "lock.fill"
            font.weight: Font.DemiBold
        }
        Label {
            Layout.maximumWidth: 340
            text: prompt.check.reason
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        TextField {
            id: password

            objectName: "ownerPassword"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: qsTr("Login password of %1").arg(prompt.check.user)
            enabled: !prompt.check.checking
            onAccepted: prompt.check.submit(text)
        }
        ProblemLabel {
            text: prompt.check.mistake
            warning: false
        }
        RowLayout {
            Item {
                Layout.fillWidth: true
            }
            Button {
                text: qsTr("Cancel")
                onClicked: prompt.check.cancel()
            }
            ThemedPrimaryButton {
                objectName: "ownerConfirm"
                text: qsTr("OK")
                isDefault: true
                enabled: password.text.length > 0 && !prompt.check.checking
                onClicked: prompt.check.submit(password.text)
            }
        }
    }

    Connections {
        target: prompt.check

        function onMistakeChanged() {
            password.clear()
        }
        function onAskingChanged() {
            if (!prompt.check.asking)
                password.clear()
        }
    }
}
