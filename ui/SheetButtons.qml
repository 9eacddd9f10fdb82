import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The toolbar of a sheet: the cancelling button at the leading end and, when the sheet has one,
// the confirming button in the themed primary style at the trailing end. Escape cancels.
RowLayout {
    id: buttons

    property string cancelTitle: qsTr("Cancel")
    // Empty: the sheet has no confirming button.
    property string confirmTitle
    property bool confirmEnabled: true
    // Return presses the confirming button.
    property bool confirmIsDefault: true
    property bool cancelEnabled: true
    signal cancelled()
    signal confirmed()

    spacing: 8

    Button {
        objectName: "cancelButton"
        text: buttons.cancelTitle
        enabled: buttons.cancelEnabled
        onClicked: buttons.cancelled()
    }

    Item {
        Layout.fillWidth: true
    }

    ThemedPrimaryButton {
        objectName: "confirmButton"
        visible: buttons.confirmTitle.length > 0
        text: buttons.confirmTitle
        enabled: buttons.confirmEnabled
        isDefault: buttons.confirmIsDefault
        onClicked: buttons.confirmed()
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: buttons.cancelEnabled && buttons.visible
        onActivated: buttons.cancelled()
    }
}
