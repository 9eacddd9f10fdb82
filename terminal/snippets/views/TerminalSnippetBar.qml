import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Snippets

// The strip above a live terminal: as many of the server's snippets as fit, as chips, and the
// "Snippets" button (Ctrl+;) with the picker below it. The bar only presents: the terminal's
// screen opens the picker (taking its selection first), uses a chip's snippet and types one.
Rectangle {
    id: bar

    property string serverID
    // The terminal's selection taken when the picker was opened.
    property string selection
    // The picker is shown while this is true; the screen sets it, closing clears it.
    property bool showing: false
    readonly property alias barModel: rules
    signal openRequested()
    signal used(string id)
    signal typed(string id, var values)
    signal closed()

    objectName: "snippetBar"
    implicitHeight: 30
    color: Env.colors.card

    SnippetBarModel {
        id: rules

        serverID: bar.serverID
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8

        Item {
            id: chipArea

            objectName: "chipArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            onWidthChanged: rules.room = width
            Component.onCompleted: rules.room = width

            // Every offered chip at its ideal size, unseen, to learn the widths.
            Row {
                objectName: "measuringRow"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                opacity: 0
                enabled: false
                Accessible.ignored: true

                Repeater {
                    model: rules.offered

                    SnippetChip {
                        required property var modelData

                        snippet: modelData
                        onImplicitWidthChanged: rules.setWidth(modelData.id, implicitWidth)
                        Component.onCompleted: rules.setWidth(modelData.id, implicitWidth)
                    }
                }
            }

            Row {
                objectName: "chips"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Repeater {
                    model: rules.offered.slice(0, rules.fitting)

                    SnippetChip {
                        required property var modelData
                        required property int index

                        objectName: "chip" + index
                        snippet: modelData
                        onClicked: bar.used(modelData.id)
                    }
                }
            }
        }

        ToolButton {
            id: snippetsButton

            objectName: "snippetsButton"
            implicitHeight: 22
            focusPolicy: Qt.NoFocus
            text: qsTr("Snippets")
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Snippets (Ctrl+;)")
            onClicked: bar.openRequested()

            contentItem: RowLayout {
                spacing: 3

                Label {
                    text: snippetsButton.text
                    font.pixelSize: 11
                }
                Symbol {
                    name: "chevron.down"
                    size: 8
                    color: Env.colors.secondaryText
                }
            }

            background: Rectangle {
                radius: 5
                color: snippetsButton.down ? Env.colors.tertiaryFill
                                           : (snippetsButton.hovered ? Env.colors.secondaryFill : "transparent")
            }
        }
    }

    Shortcut {
        sequences: ["Ctrl+;"]
        onActivated: bar.openRequested()
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Env.colors.separator
    }

    onShowingChanged: {
        if (showing)
            popover.open()
        else
            popover.close()
    }

    Popover {
        id: popover

        objectName: "snippetsPopover"
        anchorItem: snippetsButton
        preferredEdge: "bottom"
        padding: 0
        // A sheet or dialog of the picker keeps it open.
        closePolicy: picker.presenting ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
        onClosed: bar.closed()

        SnippetPicker {
            id: picker

            serverID: bar.serverID
            selection: bar.selection
            active: popover.visible
            onUse: (id, values) => bar.typed(id, values)
            onDismiss: popover.close()
        }
    }
}
