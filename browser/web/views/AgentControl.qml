import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// The capsule over a chat's web tab, in a bottom corner: at rest how far the chat's agent may go
// on the site (pressing it opens the tab's agent access menu); while the agent works here what it
// is doing, with a live dot and Stop (Ctrl+.). Dragged or flung, it goes to the other corner.
Item {
    id: control

    property string itemID
    property url url
    // The agent's green.
    property color green

    readonly property alias model: agentControl
    property real dragged: 0
    property real lastVelocity: 0

    objectName: "agentControl"
    visible: agentControl.shown

    AgentControlModel {
        id: agentControl

        itemID: control.itemID
        url: control.url
        areaWidth: control.width
    }

    readonly property color fillColor: agentControl.fill === "green" ? control.green
                                     : agentControl.fill === "blue" ? "#0a7cf0" : Env.colors.windowBackground
    readonly property color textColor: agentControl.fill === "glass" ? Env.colors.text : "white"

    Item {
        id: holder

        width: Math.min(row.implicitWidth + row.anchors.leftMargin + row.anchors.rightMargin, agentControl.maximumWidth)
        height: 40
        y: control.height - 16 - height
        x: (agentControl.corner === "leading" ? 16 : control.width - 16 - width) + control.dragged

        Behavior on x {
            enabled: !drag.active && !Env.reduceMotion
            NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
        }

        // A filled capsule casts a soft shadow.
        Rectangle {
            visible: agentControl.fill !== "glass"
            anchors.fill: capsule
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.18)
        }

        Rectangle {
            id: capsule

            objectName: "agentCapsule"
            anchors.fill: parent
            radius: height / 2
            color: control.fillColor
            opacity: agentControl.fill === "glass" ? 0.92 : 1
            border.width: agentControl.fill === "glass" ? 0.5 : 0
            border.color: Env.colors.separator
            Behavior on color { ColorAnimation { duration: Env.reduceMotion ? 0 : 250 } }
        }

        RowLayout {
            id: row

            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: agentControl.working ? 5 : 12
            spacing: 8

            LiveDot {
                visible: agentControl.working
                color: "white"
            }
            Symbol {
                visible: !agentControl.working
                name: agentControl.symbol
                size: 14
                color: control.textColor
            }
            MarqueeText {
                objectName: "agentControlText"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: implicitWidth
                text: agentControl.label
                color: control.textColor
                fadeColor: control.fillColor
                font.weight: Font.DemiBold
            }
            Symbol {
                visible: !agentControl.working
                name: "chevron.down"
                size: 10
                opacity: 0.8
                color: control.textColor
            }
            Button {
                id: stopButton

                objectName: "agentStop"
                visible: agentControl.working
                text: qsTr("Stop")
                icon.source: ""
                padding: 4
                leftPadding: 10
                rightPadding: 10
                palette.buttonText: "white"
                // The tip names the chat: plain text.
                ToolTip {
                    visible: stopButton.hovered
                    text: agentControl.stopTip
                    contentItem: Label { text: agentControl.stopTip; textFormat: Text.PlainText }
                }
                contentItem: RowLayout {
                    spacing: 4
                    Symbol { name: "stop.fill"; size: 10; color: "white" }
                    Label { text: stopButton.text; color: "white"; font.weight: Font.DemiBold }
                }
                background: Rectangle {
                    implicitHeight: 28
                    radius: height / 2
                    color: stopButton.down ? "#b3261e" : "#e0352b"
                }
                onClicked: agentControl.stop()
            }
        }

        // At rest the capsule is the face of the tab's agent access menu.
        AgentAccessButton {
            objectName: "agentControlMenu"
            anchors.fill: parent
            opacity: 0
            visible: !agentControl.working && agentControl.shown
            itemID: control.itemID
            url: control.url
        }

        DragHandler {
            id: drag

            target: null
            yAxis.enabled: false
            dragThreshold: 6
            onTranslationChanged: if (active) control.dragged = translation.x
            onCentroidChanged: if (active) control.lastVelocity = centroid.velocity.x
            onActiveChanged: {
                if (active)
                    return
                agentControl.settleDrag(control.dragged, control.lastVelocity)
                control.dragged = 0
                control.lastVelocity = 0
            }
        }

        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Agent")
        Accessible.description: agentControl.label
    }

    Shortcut {
        objectName: "agentStopShortcut"
        sequence: "Ctrl+."
        enabled: agentControl.working && control.visible
        onActivated: agentControl.stop()
    }
}
