import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A disclosure whose whole label row, across the full width, opens and closes it. The label is
// `title` as plain text, or the caller's `label` component; the content goes inside, under the
// label row. Its size comes from the label row and the open content, never from a width it has
// not been given yet, so a layout gives it room from the start.
Item {
    id: disclosure

    property bool expanded: false
    property string title
    property Component label
    property color color: Env.colors.text
    property font font
    default property alias content: body.data

    // Between the label row and the open content.
    property real spacing: 6

    signal toggled(bool expanded)

    implicitWidth: Math.max(toggle.implicitWidth, body.visible ? body.implicitWidth : 0)
    implicitHeight: toggle.implicitHeight + (body.visible ? spacing + body.implicitHeight : 0)

    AbstractButton {
        id: toggle

        objectName: "disclosureToggle"
        width: disclosure.width
        padding: 0
        implicitWidth: chevron.implicitWidth + 6 + labelHolder.implicitWidth
        implicitHeight: Math.max(chevron.implicitHeight, labelHolder.implicitHeight)
        Accessible.description: disclosure.expanded ? qsTr("Collapses") : qsTr("Expands")
        onClicked: {
            disclosure.expanded = !disclosure.expanded
            disclosure.toggled(disclosure.expanded)
        }

        contentItem: Item {
            Symbol {
                id: chevron

                objectName: "disclosureChevron"
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: 10
                color: disclosure.color
                rotation: disclosure.expanded ? 90 : 0

                Behavior on rotation {
                    NumberAnimation { duration: Look.disclosureMilliseconds; easing.type: Easing.OutCubic }
                }
            }

            Loader {
                id: labelHolder

                x: chevron.width + 6
                width: parent.width - x
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: disclosure.label ? disclosure.label : titleLabel
            }
        }
    }

    Component {
        id: titleLabel

        Label {
            objectName: "disclosureTitle"
            text: disclosure.title
            textFormat: Text.PlainText
            color: disclosure.color
            font: disclosure.font
        }
    }

    Column {
        id: body

        objectName: "disclosureContent"
        y: toggle.height + disclosure.spacing
        width: disclosure.width
        visible: disclosure.expanded
        spacing: 4
    }
}
