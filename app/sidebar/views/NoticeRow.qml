import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// The layout of a notice in the sidebar list: a symbol, a title with a caption under it and an
// action line, clickable as one when it has an action, and a cross that dismisses it.
Item {
    id: notice

    property string symbol
    property string symbolColor: "orange"
    property string title
    property string caption
    // The action line ("Set Up…"); none without an action.
    property string action
    property bool dismissible: true
    property real rowScale: Env.sidebarScale

    signal activated()
    signal dismiss()

    implicitHeight: Math.max(texts.implicitHeight, 18) + 6
    implicitWidth: 200

    Symbol {
        id: icon
        objectName: "noticeSymbol"
        x: 0
        y: 3
        width: 16 * notice.rowScale
        name: notice.symbol
        size: 12 * notice.rowScale
        color: SidebarLook.color(notice.symbolColor, Env.dark, Env.colors.accent, Env.colors.secondaryText)
    }

    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 6
        anchors.right: dismissButton.left
        anchors.rightMargin: 4
        y: 3
        spacing: 2

        Label {
            objectName: "noticeTitle"
            width: parent.width
            text: notice.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Env.colors.text
            font.pixelSize: Look.scaledFont("body", notice.rowScale).pixelSize
        }

        Label {
            objectName: "noticeCaption"
            width: parent.width
            text: notice.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            visible: text.length > 0
            color: Env.colors.secondaryText
            font.pixelSize: Look.scaledFont("caption", notice.rowScale).pixelSize
        }

        Label {
            objectName: "noticeAction"
            text: notice.action
            textFormat: Text.PlainText
            visible: text.length > 0
            color: Env.colors.accent
            font.pixelSize: Look.scaledFont("caption", notice.rowScale).pixelSize
            font.weight: Font.DemiBold
        }
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        enabled: notice.action.length > 0
        onTapped: notice.activated()
    }

    NoticeDismissButton {
        id: dismissButton
        objectName: "dismissButton"
        anchors.right: parent.right
        y: 2
        visible: notice.dismissible
        onDismiss: notice.dismiss()
    }
}
