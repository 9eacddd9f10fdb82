import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers

// A compact strip of a server's tags: the first two as capsules, then "+<how many more>".
Row {
    id: strip

    property var tags: []

    spacing: 3
    visible: tags.length > 0
    Accessible.role: Accessible.StaticText
    Accessible.name: TagRules.chipsLabel(tags)

    Repeater {
        model: TagRules.shownChips(strip.tags)

        delegate: Label {
            required property string modelData

            objectName: "chip"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 5
            rightPadding: 5
            topPadding: 1
            bottomPadding: 1
            text: modelData
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 10
            color: Env.colors.secondaryText
            Accessible.ignored: true

            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(Env.colors.text.r, Env.colors.text.g, Env.colors.text.b, 0.06)
            }
        }
    }

    Label {
        objectName: "more"
        anchors.verticalCenter: parent.verticalCenter
        visible: text.length > 0
        text: TagRules.moreText(strip.tags)
        font.pixelSize: 10
        color: Env.colors.secondaryText
        Accessible.ignored: true
    }
}
