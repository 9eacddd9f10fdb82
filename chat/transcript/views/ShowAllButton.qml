import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The button a card shows when it cut a text: it names the whole text's line count and opens the
// whole text in a sheet. As a capsule it shortens its label to the count when the long one does
// not fit; otherwise it is a small borderless text button. `full` gives the whole text; it is
// called only when the sheet opens. Only the kind of button in use is made, and only while the
// button shows: most cards cut nothing and keep theirs hidden.
Item {
    id: root

    property int lines: 0
    property string title
    property bool capsule: true
    property var full: function() { return "" }
    readonly property string longLabel: qsTr("Show all %1 lines").arg(TranscriptRules.groupedNumber(lines))
    readonly property string shortLabel: qsTr("%1 lines").arg(TranscriptRules.groupedNumber(lines))
    // The width offered; the capsule takes the short label when the long one does not fit.
    property real availableWidth: 100000

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    function show() {
        viewerLoader.active = true
        viewerLoader.item.open()
    }

    Loader {
        id: button

        active: root.visible
        sourceComponent: root.capsule ? capsuleButton : plainButton
    }

    Component {
        id: capsuleButton

        TranscriptCapsule {
            objectName: "showAllCapsule"
            title: longMetrics.advanceWidth + 54 <= root.availableWidth ? root.longLabel : root.shortLabel
            systemImage: "arrow.up.left.and.arrow.down.right"
            Accessible.name: root.longLabel
            onClicked: root.show()

            TextMetrics {
                id: longMetrics

                font.pixelSize: 13
                font.weight: Font.Medium
                text: root.longLabel
            }
        }
    }

    Component {
        id: plainButton

        AbstractButton {
            objectName: "showAllButton"
            padding: 0
            Accessible.name: root.longLabel
            onClicked: root.show()

            contentItem: SymbolLabel {
                title: root.longLabel
                systemImage: "arrow.up.left.and.arrow.down.right"
                symbolSize: 10
                color: Env.colors.accent
                font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
            }
        }
    }

    Loader {
        id: viewerLoader

        active: false
        sourceComponent: LongTextViewer {
            objectName: "longTextViewer"
            title: root.title
            text: root.full()
            onClosed: viewerLoader.active = false
        }
    }
}
