import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One choice of "What it does" in the forward editor: a radio mark, the kind's title and its
// explanation under it; the whole row chooses it.
AbstractButton {
    id: choice

    property string title
    property string explanation
    property bool chosen: false
    signal choose()

    // The arrow keys step to the previous (-1) or next (+1) kind.
    signal step(int delta)

    padding: 4
    focusPolicy: Qt.StrongFocus
    onClicked: choice.choose()
    Keys.onUpPressed: choice.step(-1)
    Keys.onLeftPressed: choice.step(-1)
    Keys.onDownPressed: choice.step(1)
    Keys.onRightPressed: choice.step(1)
    Keys.onSpacePressed: choice.choose()
    Accessible.role: Accessible.RadioButton
    Accessible.checked: choice.chosen
    Accessible.name: choice.title

    background: Rectangle {
        objectName: "focusRing"
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: Env.colors.accent
        visible: choice.visualFocus
    }

    contentItem: RowLayout {
        spacing: 10

        Symbol {
            objectName: "mark"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: choice.chosen ? "largecircle.fill.circle" : "circle"
            size: 14
            color: choice.chosen ? Env.colors.accent : Env.colors.secondaryText
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "kindTitle"
                Layout.fillWidth: true
                text: choice.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.text
            }

            Label {
                objectName: "kindExplanation"
                Layout.fillWidth: true
                text: choice.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Env.colors.secondaryText
            }
        }
    }
}
