import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A scrolling form of rows on the theme's canvas. A form taller than its room keeps its scroll bar
// in sight and fades its bottom edge while rows lie below it, so that a cut-off row reads as
// more to scroll to.
ScrollView {
    id: form

    default property alias rows: column.data
    // Rows lie below the bottom edge.
    readonly property bool moreBelow: {
        const flick = form.contentItem
        return flick instanceof Flickable && flick.contentHeight - (flick.contentY - flick.originY) - flick.height > 1
    }

    contentWidth: availableWidth
    // Rows scrolled out of the form stay inside it, never over a title above it.
    clip: true
    background: CanvasBackground {}
    ScrollBar.vertical.policy: contentHeight > height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

    ColumnLayout {
        id: column

        width: form.availableWidth
        spacing: 12
    }

    // Held by a property rather than declared as a child: a child would join the scrolled rows.
    property Item bottomFade: Rectangle {
        objectName: "moreBelow"
        parent: form
        z: 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 18
        visible: form.moreBelow
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Env.colors.canvas }
        }
    }
}
