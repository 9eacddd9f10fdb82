import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Composer

// The small "Remove" button of an attachment chip.
AbstractButton {
    id: button

    property bool onDark: false

    text: qsTr("Remove")
    implicitWidth: 16
    implicitHeight: 16
    Accessible.name: text
    ToolTip.visible: hovered
    ToolTip.text: text
    ToolTip.delay: 600
    hoverEnabled: true

    background: Rectangle {
        radius: width / 2
        color: button.onDark ? Qt.rgba(0, 0, 0, 0.6) : "transparent"
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.onDark ? "xmark" : "xmark.circle.fill"
            size: button.onDark ? 9 : 14
            color: button.onDark ? "white" : Env.colors.secondaryText
        }
    }
}
