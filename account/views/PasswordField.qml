import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A labelled field whose text is hidden as it is typed. The password is the caller's, as typed.
FormField {
    field.echoMode: TextInput.Password
    field.inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
}
