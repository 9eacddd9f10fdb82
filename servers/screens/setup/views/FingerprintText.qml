import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ServerSetup

// A fingerprint in two monospaced lines, for comparing by eye; read out as one.
Column {
    id: view

    property string fingerprint
    // Qt.AlignLeft or Qt.AlignRight.
    property int alignment: Qt.AlignLeft

    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: fingerprint

    Repeater {
        model: SetupTexts.fingerprintHalves(view.fingerprint)

        delegate: ExactText {
            required property string modelData

            objectName: "fingerprintLine"
            anchors.right: view.alignment === Qt.AlignRight ? view.right : undefined
            text: modelData
            font: Qt.font({ family: Look.fixedFontFamily, pixelSize: 13 })
            Accessible.ignored: true
        }
    }
}
