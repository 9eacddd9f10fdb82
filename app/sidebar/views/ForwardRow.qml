import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// A port forward's row in the sidebar: the kind's symbol (tinted while it runs), its title and a
// caption under it, and a small switch. A saved forward shows its name, its short route and its
// on/off switch; a forward started for a web page shows the server port, its state and a switch
// that only turns it off. The row glows while the browser points the person at it.
Item {
    id: forwardRow

    // The row's ForwardRowModel.
    required property ForwardRowModel model
    property bool hovering: false
    property real rowScale: Env.sidebarScale
    property color primaryColor: Env.colors.text
    property color secondaryColor: Env.colors.secondaryText
    // The row sits on an accent fill: the symbol takes the text's colour.
    property bool onAccent: false

    implicitHeight: line.implicitHeight
    implicitWidth: 200

    Rectangle {
        objectName: "revealGlow"
        anchors.fill: parent
        anchors.margins: -4
        radius: 6
        color: Env.colors.accent
        opacity: forwardRow.model.revealed ? 0.18 : 0

        Behavior on opacity {
            NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
        }
    }

    RowLayout {
        id: line
        width: parent.width
        spacing: 8

        Symbol {
            objectName: "kindSymbol"
            // As wide as the chat rows' marks, without stretching the symbol.
            Layout.leftMargin: 2 * forwardRow.rowScale
            Layout.rightMargin: 2 * forwardRow.rowScale
            Layout.alignment: Qt.AlignVCenter
            name: forwardRow.model.kindSymbol
            size: 12 * forwardRow.rowScale
            color: forwardRow.onAccent ? forwardRow.primaryColor
                                       : forwardRow.model.running ? Env.colors.accent : forwardRow.secondaryColor
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 1

            SidebarTitle {
                objectName: "forwardTitle"
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: 0
                text: forwardRow.model.title
                hovering: forwardRow.hovering
                color: forwardRow.primaryColor
                font.pixelSize: Look.scaledFont("body", forwardRow.rowScale).pixelSize
            }

            Label {
                objectName: "forwardCaption"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: forwardRow.model.caption
                textFormat: Text.PlainText
                elide: forwardRow.model.page ? Text.ElideRight : Text.ElideMiddle
                maximumLineCount: 1
                color: forwardRow.secondaryColor
                font.pixelSize: Look.scaledFont("caption", forwardRow.rowScale).pixelSize
            }
        }

        // The switch at a mini size.
        Item {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: toggle.implicitWidth * 0.6
            implicitHeight: toggle.implicitHeight * 0.6

            ThemedSwitch {
                id: toggle

                objectName: "forwardSwitch"
                anchors.centerIn: parent
                scale: 0.6
                checked: forwardRow.model.isOn
                Accessible.name: forwardRow.model.switchLabel
                ToolTip.visible: hovered
                ToolTip.text: forwardRow.model.switchTooltip
                ToolTip.delay: 600
                onToggled: {
                    forwardRow.model.setSwitch(checked)
                    // The switch follows the runner, not the click: a page forward stays on until it goes.
                    checked = Qt.binding(() => forwardRow.model.isOn)
                }
            }
        }
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && forwardRow.model.tooltip.length > 0
    ToolTip.text: forwardRow.model.tooltip
    ToolTip.delay: 800
    Accessible.name: forwardRow.model.title + ", " + forwardRow.model.caption
}
