import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Composer

// The agent's slash commands that match what was typed, one highlighted; a click picks one.
Rectangle {
    id: menu

    property var rows: []
    property int highlighted: -1
    property var colors: Env.colors
    signal choose(string name)

    implicitHeight: Math.min(220, list.contentHeight + 8)
    radius: 12
    color: colors.field
    border.width: 0.5
    border.color: Qt.rgba(colors.secondaryText.r, colors.secondaryText.g, colors.secondaryText.b, 0.3)
    clip: true
    Accessible.name: qsTr("Slash commands")

    ListView {
        id: list

        objectName: "slashList"
        anchors.fill: parent
        anchors.margins: 4
        model: menu.rows
        currentIndex: menu.highlighted
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
        onCurrentIndexChanged: if (currentIndex >= 0 && currentIndex < count) positionViewAtIndex(currentIndex, ListView.Contain)

        delegate: AbstractButton {
            id: row

            required property var modelData
            required property int index

            objectName: "slashRow" + index
            width: ListView.view.width
            implicitHeight: line.implicitHeight + 12
            onClicked: menu.choose(modelData.name)

            background: Rectangle {
                radius: 6
                color: row.index === menu.highlighted
                    ? Qt.rgba(menu.colors.accent.r, menu.colors.accent.g, menu.colors.accent.b, 0.14) : "transparent"
            }
            contentItem: Row {
                id: line

                leftPadding: 10
                rightPadding: 10
                spacing: 8
                Label {
                    objectName: "slashName"
                    text: row.modelData.title
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    color: menu.colors.text
                }
                Label {
                    text: row.modelData.hint
                    textFormat: Text.PlainText
                    visible: text.length > 0
                    font.family: "monospace"
                    font.pointSize: 9
                    opacity: 0.55
                    color: menu.colors.text
                    anchors.baseline: parent.children[0].baseline
                }
                Label {
                    width: Math.max(0, row.width - x - 10)
                    text: row.modelData.description
                    textFormat: Text.PlainText
                    visible: text.length > 0
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignRight
                    font.pointSize: 9
                    color: menu.colors.secondaryText
                    anchors.baseline: parent.children[0].baseline
                }
            }
        }
    }
}
