import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// The banner in the sidebar's list while a tag filter is set: "Filtered by <tag>" and Show All.
RowLayout {
    id: banner

    spacing: 8
    visible: TagFilter.active

    Symbol {
        Layout.alignment: Qt.AlignVCenter
        name: "line.3.horizontal.decrease"
        size: 13
        color: Env.colors.secondaryText
    }

    Row {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        spacing: 0

        Label {
            objectName: "filteredBy"
            text: qsTr("Filtered by ")
            font.pixelSize: 12
        }

        Label {
            objectName: "filterTag"
            width: Math.min(implicitWidth, parent.width - x)
            text: TagFilter.tag
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Item {
        Layout.minimumWidth: 8
        Layout.fillWidth: true
    }

    Button {
        objectName: "showAll"
        flat: true
        text: qsTr("Show All")
        font.pixelSize: 12
        onClicked: TagFilter.clear()
    }
}
