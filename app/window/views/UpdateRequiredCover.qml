import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// Laid over a window's content: while an update is required, a sheet that cannot be closed
// blocks the window.
Item {
    id: cover

    readonly property alias model: requiredModel

    UpdateRequiredModel {
        id: requiredModel
    }

    // Made the first time an update is required.
    Loader {
        readonly property bool wanted: requiredModel.required

        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true

        sourceComponent: Popup {
            objectName: "updateRequired"
            parent: cover
            anchors.centerIn: parent
            modal: true
            padding: 0
            visible: requiredModel.required
            closePolicy: Popup.NoAutoClose

            background: Rectangle {
                radius: 10
                color: Env.colors.windowBackground
                border.width: 0.5
                border.color: Env.colors.separator
            }

            contentItem: UpdateRequiredView {
                model: requiredModel
            }
        }
    }
}
