import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// One numbered step of a guide: the number in an accent circle, the title, and what goes with it.
RowLayout {
    id: step

    property int number
    property string title
    default property alias content: body.data

    spacing: 12
    Layout.fillWidth: true
    Layout.topMargin: 4
    Layout.bottomMargin: 4

    Rectangle {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 26
        implicitHeight: 26
        radius: 13
        color: Env.colors.accentFill

        Label {
            anchors.centerIn: parent
            text: Number(step.number).toLocaleString(Qt.locale(), "f", 0)
            font.pixelSize: 12
            font.bold: true
            color: "white"
        }
    }

    ColumnLayout {
        id: body

        Layout.fillWidth: true
        spacing: 8

        Label {
            objectName: "stepTitle"
            Layout.fillWidth: true
            text: step.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
