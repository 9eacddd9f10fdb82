import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers

// The servers overview's row of tag chips: "All", then every tag; pressing the chosen chip again
// turns the filter off.
FlowLayout {
    id: bar

    property var tags: TagFilter.tags

    spacing: 5
    visible: tags.length > 0
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Filter servers by tag")

    AbstractButton {
        objectName: "allChip"
        implicitWidth: allChip.implicitWidth
        implicitHeight: allChip.implicitHeight
        onClicked: TagFilter.clear()

        contentItem: TagChip {
            id: allChip

            tag: qsTr("All")
            selected: !TagFilter.active
        }
    }

    Repeater {
        model: bar.tags

        delegate: AbstractButton {
            required property string modelData

            objectName: "tagChip"
            implicitWidth: chip.implicitWidth
            implicitHeight: chip.implicitHeight
            Accessible.name: modelData
            onClicked: TagFilter.toggle(modelData)

            contentItem: TagChip {
                id: chip

                tag: modelData
                selected: TagFilter.active && TagFilter.tag === modelData
            }
        }
    }
}
