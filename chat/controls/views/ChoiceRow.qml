import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// One choice in a control's popover: its title, an optional detail of at most two lines, and a
// checkmark that keeps its room in every row.
AbstractButton {
    id: row

    property string title
    property string detail
    property bool selected: false
    // Lit as the keyboard's row.
    property bool highlighted: false
    property color titleColor: Env.colors.text

    readonly property color primary: Env.colors.text

    hoverEnabled: true
    implicitWidth: 240
    implicitHeight: Math.max(30, contentItem.implicitHeight)
    Accessible.name: title
    Accessible.selected: selected

    background: Rectangle {
        radius: 6
        readonly property real fill: ControlStyle.rowFill(row.pressed, row.hovered || row.highlighted)
        color: Qt.rgba(row.primary.r, row.primary.g, row.primary.b, fill)
    }

    contentItem: Item {
        implicitHeight: Math.max(texts.implicitHeight, 12) + 10

        Column {
            id: texts
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.right: mark.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Label {
                objectName: "rowTitle"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                color: row.titleColor
                elide: Text.ElideRight
            }
            Label {
                objectName: "rowDetail"
                width: parent.width
                text: row.detail
                textFormat: Text.PlainText
                visible: row.detail.length > 0
                color: Env.colors.secondaryText
                font.pixelSize: 11
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Symbol {
            id: mark
            objectName: "checkmark"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.top: texts.top
            anchors.topMargin: 2
            name: "checkmark"
            size: 11
            color: Env.colors.accent
            opacity: row.selected ? 1 : 0
        }
    }
}
