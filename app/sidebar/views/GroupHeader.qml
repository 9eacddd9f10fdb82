import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// The header of a server group: its name and a chevron; a folded group also says how many of its
// servers match the tag filter and sums up what waits inside it. Clicking it folds or unfolds
// the group; the servers without a group ("Servers") do not fold.
Item {
    id: header

    // The group row's data of SidebarEntries.
    property var row: ({})
    property real rowScale: Env.sidebarScale

    signal toggled(bool expanded)

    implicitHeight: line.implicitHeight + 10
    implicitWidth: 200

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 3
        spacing: 8

        Label {
            objectName: "groupName"
            text: header.row.name || ""
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
            font.pixelSize: Look.scaledFont("caption", header.rowScale).pixelSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            // Takes the room left over, so the name is cut only when it does not fit.
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.rightMargin: 4
        }

        Label {
            objectName: "groupMatching"
            visible: text.length > 0
            text: header.row.matching || ""
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
            font.pixelSize: Look.scaledFont("caption", header.rowScale).pixelSize
        }

        GroupRollupMarks {
            objectName: "groupMarks"
            marks: header.row.marks || []
            rowScale: header.rowScale
            Layout.rightMargin: 4
        }

        DisclosureChevron {
            objectName: "groupChevron"
            visible: header.row.foldable || false
            expanded: header.row.expanded || false
            onToggled: expanded => header.toggled(expanded)
        }
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        enabled: header.row.foldable || false
        onTapped: header.toggled(!header.row.expanded)
    }
}
