import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One provider-plan account: the checkbox that shows it in the sidebar, its service badge and
// name, when and where it was last heard, and its limit bars. `row` is the model's plan row;
// the checkbox asks through `toggled`.
RowLayout {
    id: root

    property var row: ({})
    signal toggled()

    spacing: 10
    Layout.topMargin: 4
    Layout.bottomMargin: 4

    ToolButton {
        objectName: "watchToggle"
        Layout.alignment: Qt.AlignTop
        flat: true
        padding: 0
        implicitWidth: 22
        implicitHeight: 22
        Accessible.name: qsTr("Show in the sidebar")
        Accessible.checkable: true
        Accessible.checked: root.row.watched === true
        ToolTip.visible: hovered
        ToolTip.text: root.row.tip || ""
        onClicked: root.toggled()

        contentItem: Symbol {
            name: root.row.watched ? "checkmark.circle.fill" : "circle"
            size: 18
            color: root.row.watched ? Env.colors.accent : Env.colors.secondaryText
        }
        background: Item {}
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Label {
                    objectName: "badge"
                    text: root.row.badge || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Env.colors.text
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 1
                    bottomPadding: 1
                    background: Rectangle {
                        radius: height / 2
                        color: Env.colors.tertiaryFill
                    }
                }

                Label {
                    Layout.fillWidth: true
                    text: root.row.name || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: Env.colors.text
                }
            }

            Label {
                Layout.fillWidth: true
                text: root.row.seen || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }
        }

        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.row.placeholder || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }

        Repeater {
            model: root.row.limits || []

            delegate: PlanLimitBars {
                required property var modelData

                Layout.fillWidth: true
                lines: modelData
            }
        }
    }
}
