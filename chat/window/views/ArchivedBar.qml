import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatWindow

// Under an archived chat: when it was archived, and Restore.
Item {
    id: bar

    required property ChatViewModel viewModel

    objectName: "archivedBar"
    implicitHeight: box.implicitHeight + 18

    Rectangle {
        id: box

        x: 16
        y: 8
        width: bar.width - 32
        implicitHeight: row.implicitHeight + 24
        height: implicitHeight
        radius: 20
        color: Env.colors.field

        RowLayout {
            id: row

            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            Symbol {
                name: "archivebox"
                size: 14
                color: Env.colors.secondaryText
            }
            Label {
                objectName: "archivedTitle"
                text: bar.viewModel.archivedTitle
                color: Env.colors.secondaryText
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            Label {
                objectName: "archivedProblem"
                Layout.maximumWidth: 260
                visible: text.length > 0
                text: bar.viewModel.problem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: Look.scaledFont("caption", 1).pixelSize
                color: Env.colors.red
            }
            ThemedPrimaryButton {
                objectName: "restoreButton"
                text: qsTr("Restore")
                enabled: !bar.viewModel.restoring
                onClicked: bar.viewModel.restoreArchived()
            }
        }
    }
}
