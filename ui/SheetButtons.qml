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
    // The confirming button destroys something: drawn so, and never pressed by Return.
    property bool confirmDestructive: false
    signal cancelled()
    signal confirmed()

    spacing: 8

    Button {
        objectName: "cancelButton"
        text: buttons.cancelTitle
        // Empty: the sheet has no cancelling button (Escape still cancels while enabled).
        visible: buttons.cancelTitle.length > 0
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
        destructive: buttons.confirmDestructive
        onClicked: buttons.confirmed()
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: buttons.cancelEnabled && buttons.visible
        onActivated: buttons.cancelled()
    }
}
