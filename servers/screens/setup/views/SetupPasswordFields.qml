import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup

// The sudo password as Set Up asks for it: the field (never showing what is typed) and, while
// passwords may be saved, "Save password". Both edit the sheet's own values.
ColumnLayout {
    id: fields

    property SetupServerModel setup

    Layout.fillWidth: true
    spacing: 8

    TextField {
        objectName: "sudoPasswordField"
        Layout.fillWidth: true
        echoMode: TextInput.Password
        placeholderText: fields.setup ? fields.setup.words.passwordField : ""
        text: fields.setup ? fields.setup.sudoPassword : ""
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: fields.setup.sudoPassword = text
    }
    ThemedSwitch {
        objectName: "saveSudo"
        visible: fields.setup !== null && fields.setup.passwordSaving
        text: qsTr("Save password")
        checked: fields.setup !== null && fields.setup.saveSudo
        onToggled: fields.setup.saveSudo = checked
    }
}
