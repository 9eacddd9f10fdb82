import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// A picture of one row of the system's Sharing settings with its switch turned on.
Rectangle {
    id: row

    property string title
    property bool showsInfo: false

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 16
    implicitWidth: content.implicitWidth + 24
    radius: 8
    color: "transparent"
    border.width: 1
    border.color: Env.colors.separator
    Accessible.role: Accessible.StaticText
    Accessible.name: row.title + ", on"

    RowLayout {
        id: content

        x: 12
        y: 8
        width: parent.width - 24
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            font.pixelSize: 12
            Accessible.ignored: true
        }

        Symbol {
            visible: row.showsInfo
            name: "info.circle"
            size: 14
            color: Env.colors.secondaryText
        }

        Rectangle {
            implicitWidth: 34
            implicitHeight: 20
            radius: 10
            color: "#34c759"

            Rectangle {
                anchors.right: parent.right
                anchors.rightMargin: 2
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 8
                color: "white"
            }
        }
    }
}
