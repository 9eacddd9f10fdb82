import QtQuick
import Vantle.Ui
import Vantle.Sidebar

// A chat's status mark; a working chat's mark pulses (steady while motion is reduced).
Symbol {
    id: icon

    // A colour name: "red", "orange" or "tint".
    property string tint: "tint"
    property bool pulsing: false
    property string label
    property color accentColor: Env.colors.accent

    color: SidebarLook.color(tint, Env.dark, accentColor, Env.colors.secondaryText)
    Accessible.name: label
    Accessible.ignored: label.length === 0

    SequentialAnimation on opacity {
        running: icon.pulsing && !Env.reduceMotion
        loops: Animation.Infinite
        alwaysRunToEnd: true
        NumberAnimation { from: 1; to: 0.35; duration: 700; easing.type: Easing.InOutSine }
        NumberAnimation { from: 0.35; to: 1; duration: 700; easing.type: Easing.InOutSine }
    }
}
