import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Vantle.Ui
import Vantle.Servers
import Vantle.Sidebar

// The "Color" row of a server's page: Automatic, the sixteen palettes, the custom colours in use
// and a button that opens the colour panel, wrapping onto more lines when the row is narrow. A
// choice is saved at once.
RowLayout {
    id: picker

    property AppModel app
    property string serverID

    objectName: "serverColorPicker"
    Layout.fillWidth: true
    spacing: 12

    ServerLookChoices {
        id: choices

        app: picker.app
        serverID: picker.serverID
    }

    Label {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 4
        text: qsTr("Color")
    }

    Flow {
        id: swatches

        Layout.fillWidth: true
        spacing: 2

        Repeater {
            model: [choices.automaticColor, ...choices.namedColors, ...choices.customColors, {custom: true}]

            delegate: AbstractButton {
                id: swatch

                required property var modelData
                readonly property bool automatic: !modelData.custom && !modelData.id

                objectName: modelData.custom ? "customColorButton" : "colorSwatch_" + (automatic ? "automatic" : modelData.id)
                implicitWidth: 26
                implicitHeight: 26
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: modelData.custom ? qsTr("Any color…") : (modelData.title || "")
                Accessible.name: modelData.custom ? qsTr("Custom color") : (modelData.title || "")
                Accessible.selected: !!modelData.selected
                onClicked: modelData.custom ? panel.openFor(picker.serverID) : choices.chooseColor(modelData.id)

                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        radius: 10
                        visible: swatch.automatic
                        color: Env.colors.tertiaryFill

                        Symbol {
                            anchors.centerIn: parent
                            name: "wand.and.stars"
                            size: 9
                            color: Env.colors.secondaryText
                        }
                    }
                    ColorSwatch {
                        anchors.centerIn: parent
                        visible: !swatch.automatic && !swatch.modelData.custom
                        colors: swatch.modelData.colors || []
                    }
                    // Every hue around the centre, starting at red.
                    Shape {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        visible: !!swatch.modelData.custom

                        ShapePath {
                            strokeWidth: 0
                            strokeColor: "transparent"
                            fillGradient: ConicalGradient {
                                centerX: 10
                                centerY: 10
                                angle: 0
                                GradientStop { position: 0; color: "red" }
                                GradientStop { position: 0.17; color: "yellow" }
                                GradientStop { position: 0.33; color: "lime" }
                                GradientStop { position: 0.5; color: "cyan" }
                                GradientStop { position: 0.67; color: "blue" }
                                GradientStop { position: 0.83; color: "purple" }
                                GradientStop { position: 1; color: "red" }
                            }
                            PathAngleArc {
                                centerX: 10
                                centerY: 10
                                radiusX: 10
                                radiusY: 10
                                startAngle: 0
                                sweepAngle: 360
                            }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: Qt.rgba(Env.colors.text.r, Env.colors.text.g, Env.colors.text.b, 0.6)
                        visible: !!swatch.modelData.selected
                    }
                }
            }
        }
    }

    ServerColorPanel {
        id: panel

        app: picker.app
    }
}
