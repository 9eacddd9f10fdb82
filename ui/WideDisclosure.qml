import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A disclosure whose whole label row, across the full width, opens and closes it. The label is
// `title` as plain text, or the caller's `label` component; the content goes inside.
Column {
    id: disclosure

    property bool expanded: false
    property string title
    property Component label
    property color color: Env.colors.text
    property font font
    default property alias content: body.data

    signal toggled(bool expanded)

    spacing: 6

    AbstractButton {
        id: toggle

        objectName: "disclosureToggle"
        width: disclosure.width
        padding: 0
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
        width: disclosure.width
        visible: disclosure.expanded
        spacing: 4
    }
}
