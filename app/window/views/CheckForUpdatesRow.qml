import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// "Check for Updates", with a small spinner while the check runs and then what it found.
RowLayout {
    id: row

    readonly property alias model: checkModel

    objectName: "checkForUpdatesRow"

    UpdateCheckModel {
        id: checkModel
    }

    Button {
        objectName: "check"
        text: qsTr("Check for Updates")
        enabled: !checkModel.checking
        onClicked: checkModel.press()
    }

    Item {
        Layout.fillWidth: true
        visible: !said.visible
    }

    BusyIndicator {
        objectName: "checking"
        visible: checkModel.checking
        running: visible
        implicitWidth: 16
        implicitHeight: 16
    }

    // Takes the rest of the row, its lines wrapping at the trailing edge.
    Label {
        id: said

        objectName: "said"
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        visible: !checkModel.checking && checkModel.said.length > 0
        text: checkModel.said
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        color: Env.colors.secondaryText
    }
}
