import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatWindow

// The find bar along the chat's top edge while find in chat is open: the search field, the count
// ("3 of 12", "Not found", or "Searching older messages…" with a spinner), Previous and Next, and
// Done. Return finds the next match, Shift+Return the previous, Escape closes.
Rectangle {
    id: bar

    required property ChatFind find

    implicitHeight: row.implicitHeight + 14
    color: Env.colors.windowBackground

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Env.colors.separator
    }

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 10

        TextField {
            id: field

            objectName: "findField"
            Layout.minimumWidth: 160
            Layout.preferredWidth: 320
            Layout.maximumWidth: 420
            placeholderText: qsTr("Find in Chat")
            Accessible.name: qsTr("Find in Chat")
            text: bar.find.query
            onTextEdited: bar.find.setQuery(text, false)
            Keys.onReturnPressed: event => (event.modifiers & Qt.ShiftModifier) ? bar.find.previous() : bar.find.next()
            Keys.onEnterPressed: event => (event.modifiers & Qt.ShiftModifier) ? bar.find.previous() : bar.find.next()
            Keys.onEscapePressed: bar.find.close()
            Component.onCompleted: { forceActiveFocus(); selectAll() }

            Connections {
                target: bar.find

                function onFocusRequestChanged() {
                    field.forceActiveFocus()
                    field.selectAll()
                }
            }
        }

        Label {
            objectName: "findStatus"
            text: bar.find.searchingOlder ? qsTr("Searching older messages…") : bar.find.statusText
            textFormat: Text.PlainText
            font.pixelSize: Look.scaledFont("callout", 1).pixelSize
            color: Env.colors.secondaryText
            elide: Text.ElideRight
            Layout.maximumWidth: 220
            Accessible.name: bar.find.searchingOlder ? qsTr("Searching older messages") : bar.find.statusText
        }

        BusyIndicator {
            objectName: "findSpinner"
            visible: bar.find.searchingOlder
            running: visible
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }

        Row {
            objectName: "findSteps"
            enabled: bar.find.canStep
            opacity: enabled ? 1 : 0.4

            Repeater {
                model: [
                    { name: "findPrevious", symbol: "chevron.left", help: qsTr("Find Previous (Ctrl+Shift+G)") },
                    { name: "findNext", symbol: "chevron.right", help: qsTr("Find Next (Ctrl+G)") }
                ]

                delegate: ToolButton {
                    required property var modelData

                    objectName: modelData.name
                    implicitWidth: 28
                    implicitHeight: 24
                    onClicked: modelData.name === "findNext" ? bar.find.next() : bar.find.previous()
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    ToolTip.text: modelData.help
                    Accessible.name: modelData.name === "findNext" ? qsTr("Next") : qsTr("Previous")

                    Symbol {
                        anchors.centerIn: parent
                        name: modelData.symbol
                        size: 11
                        color: Env.colors.text
                    }
                }
            }
        }

        Button {
            objectName: "findDone"
            text: qsTr("Done")
            onClicked: bar.find.close()
        }
    }
}
