import QtQuick
import Vantle.Ui
import Vantle.Sidebar

// A chat's status mark; a working chat's mark pulses (in opacity only while motion is reduced).
Item {
    id: icon

    property string name
    property real size: 14
    // A colour name: "red", "orange" or "tint".
    property string tint: "tint"
    property bool pulsing: false
    property string label
    property color accentColor: Env.colors.accent

    implicitWidth: size
    implicitHeight: size
    Accessible.name: pulsing ? pulse.Accessible.name : label
    Accessible.ignored: !pulsing && label.length === 0

    Symbol {
        objectName: "statusSymbol"
        anchors.centerIn: parent
        visible: !icon.pulsing
        name: icon.name
        size: icon.size
        color: SidebarLook.color(icon.tint, Env.dark, icon.accentColor, Env.colors.secondaryText)
        Accessible.ignored: true
    }

    PulsingIcon {
        id: pulse

        objectName: "statusPulse"
        anchors.centerIn: parent
        visible: icon.pulsing
        systemName: icon.name
        size: icon.size
        color: icon.accentColor
    }
}
