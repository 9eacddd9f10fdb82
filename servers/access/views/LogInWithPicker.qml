import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess

// "Log in with": this device's key, the other keys held here, or the saved password. Choosing logs
// the server in again with it at once.
RowLayout {
    id: picker

    required property LogInWithPickerModel methods

    spacing: 12

    Label {
        text: qsTr("Log in with")
        textFormat: Text.PlainText
    }

    ComboBox {
        objectName: "loginMethod"
        Layout.fillWidth: true
        model: picker.methods.options
        textRole: "title"
        currentIndex: picker.methods.selected
        onActivated: (index) => picker.methods.choose(index)
    }
}
