import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// The colour panel for one server at a time: hue, saturation and brightness, starting from the
// colour the server is drawn with. Every move shows at once; the server's colour is saved once it
// has rested. Opening it for another server retargets it.
Popup {
    id: panel

    property AppModel app
    property string serverID
    // Where the sliders start: the colour the server is drawn with.
    property color startColor: "#808080"

    // Points the panel at a server and shows it.
    function openFor(id) {
        panel.serverID = id
        panel.startColor = choices.baseColor || "#808080"
        hue.value = Math.max(0, panel.startColor.hsvHue)
        saturation.value = panel.startColor.hsvSaturation
        brightness.value = panel.startColor.hsvValue
        panel.open()
    }

    function picked() {
        if (!panel.opened)
            return
        const c = Qt.hsva(hue.value, saturation.value, brightness.value, 1)
        choices.pickColor(c.r, c.g, c.b)
    }

    objectName: "colorPanel"
    modal: false
    padding: 14
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ServerLookChoices {
        id: choices

        app: panel.app
        serverID: panel.serverID
    }

    background: Rectangle {
        radius: 10
        color: Env.colors.windowBackground
        border.width: 0.5
        border.color: Env.colors.separator
    }

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            text: choices.serverName
            textFormat: Text.PlainText
            font.bold: true
        }

        Rectangle {
            objectName: "colorPreview"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            radius: 6
            color: Qt.hsva(hue.value, saturation.value, brightness.value, 1)
        }

        Label { text: qsTr("Hue"); color: Env.colors.secondaryText }
        Slider { id: hue; objectName: "hue"; Layout.preferredWidth: 220; from: 0; to: 1; onMoved: panel.picked() }
        Label { text: qsTr("Saturation"); color: Env.colors.secondaryText }
        Slider { id: saturation; objectName: "saturation"; Layout.preferredWidth: 220; from: 0; to: 1; onMoved: panel.picked() }
        Label { text: qsTr("Brightness"); color: Env.colors.secondaryText }
        Slider { id: brightness; objectName: "brightness"; Layout.preferredWidth: 220; from: 0; to: 1; onMoved: panel.picked() }
    }
}
