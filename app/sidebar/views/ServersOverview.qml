import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Sidebar

// The servers overview page: a search field, the tag filter bar while any server has a tag, and
// every server as a tile, grouped as the sidebar groups them.
Item {
    id: page

    property AppModel app: SidebarEngine.app
    property alias search: overview.search

    objectName: "serversOverview"

    ServersOverviewModel {
        id: overview

        app: page.app
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12

            Label {
                Layout.fillWidth: true
                text: qsTr("Servers")
                font.bold: true
                font.pixelSize: 17
            }

            TextField {
                objectName: "overviewSearch"
                Layout.preferredWidth: 220
                placeholderText: qsTr("Search Servers")
                text: overview.search
                onTextEdited: overview.search = text
            }
        }

        ScrollView {
            id: scroll

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                x: 24
                y: 24
                width: scroll.availableWidth - 48
                spacing: 26

                TagFilterBar {
                    Layout.fillWidth: true
                    visible: overview.tags.length > 0
                }

                Repeater {
                    model: overview.groups

                    delegate: ColumnLayout {
                        id: group

                        required property var modelData
                        // As many columns of 270 to 420 points as fit, 16 points apart.
                        readonly property int columns: Math.max(1, Math.floor((width + 16) / (270 + 16)))

                        objectName: "group:" + modelData.title
                        Layout.fillWidth: true
                        spacing: 12

                        Label {
                            objectName: "groupHeader"
                            text: group.modelData.title
                            textFormat: Text.PlainText
                            font.bold: true
                            color: Env.colors.secondaryText
                            Accessible.role: Accessible.Heading
                        }

                        GridLayout {
                            Layout.fillWidth: true
                            columns: group.columns
                            columnSpacing: 16
                            rowSpacing: 16

                            Repeater {
                                model: group.modelData.servers

                                OverviewTile {
                                    required property var modelData

                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 270
                                    Layout.maximumWidth: 420
                                    app: page.app
                                    server: modelData
                                }
                            }
                        }
                    }
                }

                ContentUnavailable {
                    objectName: "noResults"
                    Layout.fillWidth: true
                    Layout.topMargin: 60
                    visible: overview.empty
                    systemImage: "magnifyingglass"
                    title: overview.search.length > 0 ? qsTr("No Results for “%1”").arg(overview.search) : qsTr("No Results")
                    description: qsTr("Check the spelling or try a new search.")
                }

                Item {
                    Layout.preferredHeight: 24
                }
            }
        }
    }
}
