import QtQuick
import Vantle.Ui
import Vantle.Sidebar

// The one-line title of a sidebar row: cut under a fade when it is wider than its room; while the
// row is hovered it waits, then slides to show its end, and eases back when the hover ends. The
// timing comes from SidebarTitleSlide; this only draws and animates.
Item {
    id: title

    property string text
    property bool hovering: false
    property bool bold: false
    property font font
    property color color: Env.colors.text

    implicitWidth: label.textWidth
    implicitHeight: label.implicitHeight

    SidebarTitleSlide {
        id: slide
        full: label.textWidth
        room: title.width
        hovering: title.hovering
        reduceMotion: Env.reduceMotion
    }

    FadedTitle {
        id: label
        objectName: "titleText"
        anchors.fill: parent
        text: title.text
        color: title.color
        font.family: title.font.family
        font.pixelSize: title.font.pixelSize > 0 ? title.font.pixelSize : 13
        font.weight: title.bold ? Font.DemiBold : title.font.weight
        fadeWidth: 24
        leadingFade: slide.leadingFade
        trailingFade: slide.trailingFade
        offset: slide.offset

        Behavior on offset {
            NumberAnimation {
                duration: slide.duration
                easing.type: slide.easing === "linear" ? Easing.Linear : Easing.OutCubic
            }
        }
    }
}
