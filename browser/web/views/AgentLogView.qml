import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// What the chat's agent read and did in this tab, newest first: the kind of act, its words, the
// time and how it ended.
ColumnLayout {
    id: logView

    required property AgentAccessModel access

    objectName: "agentLog"
    implicitWidth: 400
    implicitHeight: 360
    spacing: 0

    ColumnLayout {
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 2

        Label {
            text: qsTr("Agent Activity")
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "agentLogTitle"
            Layout.fillWidth: true
            text: logView.access.logTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Env.colors.secondaryText
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Env.colors.separator
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 240

        ContentUnavailable {
            objectName: "agentLogEmpty"
            anchors.centerIn: parent
            visible: logView.access.log.length === 0
            title: qsTr("Nothing Yet")
            systemImage: "list.bullet.rectangle"
            description: logView.access.logEmpty
            maximumTextWidth: parent.width - 32
        }
        ListView {
            anchors.fill: parent
            clip: true
            visible: logView.access.log.length > 0
            model: logView.access.log
            ScrollBar.vertical: ScrollBar {}

            delegate: RowLayout {
                required property var modelData

                objectName: "agentLogLine:" + modelData.id
                width: ListView.view.width - 32
                x: 16
                height: Math.max(implicitHeight, 20) + 4
                spacing: 10

                Symbol {
                    Layout.preferredWidth: 20
                    name: modelData.symbol
                    size: 14
                    color: Env.colors.secondaryText
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1

                    Label {
                        Layout.fillWidth: true
                        text: modelData.words
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Label {
                        text: modelData.time
                        font.pixelSize: 11
                        color: Env.colors.secondaryText
                    }
                }
                RowLayout {
                    objectName: "agentLogOutcome"
                    Layout.leftMargin: 8
                    spacing: 3

                    readonly property color tint: modelData.outcomeTint === "green" ? Env.colors.green
                                                  : modelData.outcomeTint === "orange" ? Env.colors.orange
                                                  : modelData.outcomeTint === "red" ? Env.colors.red
                                                  : modelData.outcomeTint === "yellow" ? "#d4a106"
                                                  : Env.colors.secondaryText

                    Symbol { name: modelData.outcomeSymbol; size: 11; color: parent.tint }
                    Label {
                        text: modelData.outcome
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: parent.tint
                    }
                }
            }
        }
    }
}
