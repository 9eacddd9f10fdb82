import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers

// One tag as a small capsule: highlighted when selected, with a remove button when removable.
Control {
    id: chip

    property string tag
    property bool selected: false
    property bool removable: false
    signal remove()

    leftPadding: 7
    rightPadding: 7
    topPadding: 2
    bottomPadding: 2
    font.pixelSize: 11

    background: Rectangle {
        objectName: "capsule"
        radius: height / 2
        color: chip.selected ? Env.colors.accentFill : Qt.rgba(Env.colors.text.r, Env.colors.text.g, Env.colors.text.b, 0.07)
    }

    contentItem: Row {
        spacing: 3

        Label {
            objectName: "tagText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.tag
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font: chip.font
            color: chip.selected ? Env.colors.onAccent : Env.colors.secondaryText
        }

        AbstractButton {
            objectName: "removeButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.removable
            implicitWidth: 10
            implicitHeight: 10
            Accessible.name: qsTr("Remove %1").arg(chip.tag)
            onClicked: chip.remove()

            contentItem: Symbol {
                name: "xmark"
                size: 8
                color: Env.colors.secondaryText
            }
        }
    }
}
