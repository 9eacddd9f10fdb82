import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// What the sidebar slot holds until the sidebar's own view fills it: the search field and the
// recent chats block.
Item {
    id: sidebar

    property RootViewModel root

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 10
        spacing: 6

        TextField {
            objectName: "search"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            placeholderText: qsTr("Search Chats")
            text: sidebar.root ? sidebar.root.search : ""
            onTextEdited: if (sidebar.root) sidebar.root.search = text
        }

        RecentChatsBlock {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
