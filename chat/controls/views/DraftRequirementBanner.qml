import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// What a draft chat still needs before its first message can go, with the fix where there is one.
Rectangle {
    id: banner

    required property DraftModel draft

    objectName: "draftBanner"
    visible: draft.showsBanner
    radius: 12
    color: Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.1)
    // From the draft's need, not from `visible`: a host that shows the banner only once it has a
    // height (the composer's banner slot) would otherwise keep it hidden for good, since an item
    // inside a hidden parent reads as not visible.
    implicitHeight: draft.showsBanner ? Math.max(message.implicitHeight, draft.button.length > 0 ? action.implicitHeight : 0) + 18 : 0

    Symbol {
        id: mark
        x: 12
        y: 11
        name: banner.draft.symbol
        size: 13
        color: Env.colors.orange
    }
    Label {
        id: message
        objectName: "draftMessage"
        anchors.left: mark.right
        anchors.leftMargin: 10
        anchors.right: action.visible ? action.left : parent.right
        anchors.rightMargin: action.visible ? 8 : 12
        y: 9
        text: banner.draft.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    Button {
        id: action
        objectName: "draftAction"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: banner.draft.button.length > 0
        text: banner.draft.button
        onClicked: banner.draft.act()
    }
}
