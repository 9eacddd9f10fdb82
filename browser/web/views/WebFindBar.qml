import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// The find bar under a web page's bar while find in page is open: the field, the count ("2 of 7"
// or "Not found"), Previous and Next, and Done. Return finds the next match, Shift+Return the
// previous, Escape closes.
Rectangle {
    id: bar

    required property WebPageFind find

    objectName: "webFindBar"
    implicitHeight: row.implicitHeight + 12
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
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 10

        TextField {
            id: field

            objectName: "webFindField"
            Layout.minimumWidth: 160
            Layout.preferredWidth: 320
            Layout.maximumWidth: 420
            placeholderText: qsTr("Find in Page")
            Accessible.name: qsTr("Find in Page")
            selectByMouse: true
            text: bar.find.query
            onTextEdited: bar.find.setQuery(text)
            Keys.onReturnPressed: event => (event.modifiers & Qt.ShiftModifier) ? bar.find.previous() : bar.find.next()
            Keys.onEnterPressed: event => (event.modifiers & Qt.ShiftModifier) ? bar.find.previous() : bar.find.next()
            Keys.onEscapePressed: bar.find.close()

            Connections {
                target: bar.find

                function onFocusRequestChanged() {
                    field.forceActiveFocus()
                    field.selectAll()
                }
            }
        }

        Label {
            objectName: "webFindStatus"
            text: bar.find.statusText
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
            elide: Text.ElideRight
            Layout.maximumWidth: 160
        }

        Item {
            Layout.fillWidth: true
        }

        Row {
            enabled: bar.find.canStep
            opacity: enabled ? 1 : 0.4

            ToolButton {
                objectName: "webFindPrevious"
                implicitWidth: 28
                implicitHeight: 24
                focusPolicy: Qt.NoFocus
                Accessible.name: qsTr("Previous")
                ToolTip.text: qsTr("Find Previous (Ctrl+Shift+G)")
                ToolTip.visible: hovered
                ToolTip.delay: 800
                onClicked: bar.find.previous()

                Symbol {
                    anchors.centerIn: parent
                    name: "chevron.up"
                    size: 11
                    color: Env.colors.text
                }
            }
            ToolButton {
                objectName: "webFindNext"
                implicitWidth: 28
                implicitHeight: 24
                focusPolicy: Qt.NoFocus
                Accessible.name: qsTr("Next")
                ToolTip.text: qsTr("Find Next (Ctrl+G)")
                ToolTip.visible: hovered
                ToolTip.delay: 800
                onClicked: bar.find.next()

                Symbol {
                    anchors.centerIn: parent
                    name: "chevron.down"
                    size: 11
                    color: Env.colors.text
                }
            }
        }

        Button {
            objectName: "webFindDone"
            text: qsTr("Done")
            focusPolicy: Qt.NoFocus
            onClicked: bar.find.close()
        }
    }
}
