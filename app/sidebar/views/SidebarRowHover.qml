import QtQuick
import Vantle.Ui
import Vantle.Sidebar

// The chrome every selectable sidebar row wears: a rounded highlight that follows hover and
// selection in the theme's colours, the text colours the row's content should use, and, for a row
// with a menu, the "More" button at its trailing edge while it is hovered. Clicking the row
// chooses it.
Item {
    id: chrome

    // The item this row stands for (SidebarItem key); empty for a row that cannot be selected.
    property string itemKey
    // The current sidebar item's key.
    property string currentKey
    // A row that must look hovered while the pointer is elsewhere.
    property string hoverOverride
    property bool menuHoverOverride: false
    // The row's menu (a Menu component); none for rows without a menu button.
    property Component menu
    // Or a function(at, x, y) that opens the row's menu itself.
    property var menuOpener: null
    readonly property bool hasMenu: menu !== null || menuOpener !== null
    // The leading inset that keeps the content clear of a disclosure chevron.
    property real chevronClearance: 0
    default property alias content: holder.data

    readonly property bool lit: hover.hovered || (itemKey.length > 0 && hoverOverride === itemKey)
    readonly property bool selected: itemKey.length > 0 && itemKey === currentKey
    readonly property var highlight: SidebarLook.highlight(lit, selected, Env.themeColor, Env.dark, Env.colors.text)
    // The colours of the content's text: primary, secondary and tertiary.
    readonly property color primaryColor: highlight.onAccentText ? highlight.onAccent : Env.colors.text
    readonly property color secondaryColor: highlight.onAccentText ? SidebarLook.faded(highlight.onAccent, 0.85)
                                                                   : Env.colors.secondaryText
    readonly property color tertiaryColor: highlight.onAccentText ? SidebarLook.faded(highlight.onAccent, 0.6)
                                                                  : SidebarLook.faded(Env.colors.secondaryText, 0.7)

    signal chosen()

    // From the content's own heights, not its laid-out rectangle, which depends on this height.
    readonly property real contentHeight: {
        let tallest = 0
        for (let i = 0; i < holder.children.length; ++i)
            tallest = Math.max(tallest, holder.children[i].implicitHeight)
        return tallest
    }

    implicitHeight: Math.max(contentHeight, 22) + 8
    implicitWidth: holder.childrenRect.width + chevronClearance + (hasMenu ? 28 : 0)

    Rectangle {
        objectName: "highlight"
        x: 10
        width: parent.width - 20
        height: parent.height
        radius: 8
        opacity: chrome.highlight.opacity
        color: chrome.highlight.fill
        gradient: chrome.highlight.gradient.length > 0 ? selectionGradient : undefined

        Behavior on opacity {
            NumberAnimation { duration: 100; easing.type: Easing.InOutQuad }
        }
    }

    Gradient {
        id: selectionGradient
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: chrome.highlight.gradient.length > 0 ? chrome.highlight.gradient[0] : "transparent" }
        GradientStop {
            position: 0.5
            color: chrome.highlight.gradient.length > 1 ? chrome.highlight.gradient[1] : "transparent"
        }
        GradientStop {
            position: 1
            color: chrome.highlight.gradient.length > 2 ? chrome.highlight.gradient[2] : "transparent"
        }
    }

    Item {
        id: holder
        objectName: "rowContent"
        anchors.fill: parent
        anchors.leftMargin: 16 + chrome.chevronClearance
        anchors.rightMargin: 16 + (chrome.hasMenu ? 28 : 0)
    }

    RowMenuButton {
        objectName: "menuButton"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        menu: chrome.menu
        opener: chrome.menuOpener
        hoverOverride: chrome.menuHoverOverride
        visible: opacity > 0
        opacity: chrome.lit && chrome.hasMenu ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: 100 }
        }
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        enabled: chrome.itemKey.length > 0
        onTapped: chrome.chosen()
    }
}
