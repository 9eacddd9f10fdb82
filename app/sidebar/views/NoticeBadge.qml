import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// A notice's badge beside a server's name: it stays while the fact holds, and opens a popover with
// the whole text and what can be done: "Set Up…" where set-up can fix it, "Show in List Again"
// while the list notice is dismissed. Each button closes the popover before it acts.
Item {
    id: badge

    property string symbol
    // A colour name: "orange" or "secondary".
    property string tint: "orange"
    property string title
    property string detail
    property bool canSetUp: false
    property bool canShowAgain: false
    readonly property alias showing: popover.visible

    signal setUp()
    signal showAgain()

    implicitWidth: mark.implicitWidth
    implicitHeight: mark.implicitHeight

    Symbol {
        id: mark
        objectName: "badgeSymbol"
        anchors.centerIn: parent
        name: badge.symbol
        size: 11
        color: SidebarLook.color(badge.tint, Env.dark, Env.colors.accent, Env.colors.secondaryText)
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: popover.open()
    }

    ToolTip.visible: hover.hovered && !popover.visible
    ToolTip.text: badge.title
    ToolTip.delay: 600
    Accessible.role: Accessible.Button
    Accessible.name: badge.title

    Popover {
        id: popover
        objectName: "noticePopover"
        anchorItem: badge
        preferredEdge: "bottom"
        padding: 16
        width: 300 + 2 * padding

        Column {
            width: 300
            spacing: 10

            SymbolLabel {
                objectName: "popoverTitle"
                title: badge.title
                systemImage: badge.symbol
                color: Env.colors.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }

            Label {
                objectName: "popoverDetail"
                width: parent.width
                text: badge.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }

            Row {
                spacing: 12
                visible: badge.canSetUp || badge.canShowAgain

                ThemedPrimaryButton {
                    objectName: "setUpButton"
                    text: qsTr("Set Up…")
                    visible: badge.canSetUp
                    onClicked: {
                        popover.close()
                        badge.setUp()
                    }
                }

                Button {
                    objectName: "showAgainButton"
                    text: qsTr("Show in List Again")
                    visible: badge.canShowAgain
                    onClicked: {
                        popover.close()
                        badge.showAgain()
                    }
                }
            }
        }
    }
}
