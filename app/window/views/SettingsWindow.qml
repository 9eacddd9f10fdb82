import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// The Settings window: a row of eight tabs over a fixed 640 × 520 content area; it opens on the
// page last chosen or written to "settings.tab".
AppWindow {
    id: window

    objectName: "settingsWindow"
    title: qsTr("Settings")
    // A fixed tab bar height keeps the window exactly the content area plus the tabs.
    readonly property int tabBarHeight: 56
    readonly property int contentHeight: 520 + tabBarHeight

    width: 640
    height: contentHeight
    minimumWidth: 640
    maximumWidth: 640
    minimumHeight: contentHeight
    maximumHeight: contentHeight

    readonly property alias settings: settings

    SettingsModel {
        id: settings
    }

    // Ctrl+W and Escape close it, as desktop settings windows do; a sheet open in it takes its
    // own Escape first.
    Shortcut {
        objectName: "closeSettings"
        sequences: [StandardKey.Close, StandardKey.Cancel]
        onActivated: window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs

            objectName: "tabs"
            Layout.fillWidth: true
            Layout.preferredHeight: window.tabBarHeight
            // The tabs are as tall as the bar, so that the badge over an icon has room above it.
            contentHeight: window.tabBarHeight
            currentIndex: settings.tabIndex

            Repeater {
                model: settings.pages

                delegate: TabButton {
                    required property var modelData
                    required property int index

                    objectName: "tab." + modelData.raw
                    width: implicitWidth
                    text: modelData.title
                    onClicked: settings.tab = modelData.raw

                    // The icon and title sit in the middle of the tab's height.
                    contentItem: Item {
                        implicitWidth: tabContent.implicitWidth
                        implicitHeight: tabContent.implicitHeight

                        Column {
                            id: tabContent

                            anchors.centerIn: parent
                            spacing: 2

                            Symbol {
                                objectName: "tabSymbol." + modelData.raw
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: modelData.symbol
                                size: 16
                                color: Env.colors.text

                                // The badge sits centred on the icon's top trailing corner, as app
                                // badges do, leaving the icon itself to be seen.
                                Label {
                                    objectName: "badge." + modelData.raw
                                    x: parent.width - width / 2
                                    y: -height / 2
                                    visible: modelData.raw === "account" && settings.accountBadge.length > 0
                                    text: settings.accountBadge
                                    font.bold: true
                                    font.pixelSize: 10
                                    horizontalAlignment: Text.AlignHCenter
                                    color: "white"
                                    leftPadding: 4
                                    rightPadding: 4
                                    topPadding: 1
                                    bottomPadding: 1

                                    background: Rectangle {
                                        implicitWidth: 14
                                        radius: height / 2
                                        color: "red"
                                    }
                                }
                            }

                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.title
                                font.pixelSize: 10
                            }
                        }
                    }
                }
            }
        }

        StackLayout {
            objectName: "pages"
            Layout.preferredWidth: 640
            Layout.preferredHeight: 520
            currentIndex: settings.tabIndex

            Repeater {
                model: settings.pages

                delegate: SettingsPageSlot {
                    required property var modelData

                    page: modelData.raw
                }
            }
        }
    }

    // A window restored larger than its screen, or moved to a smaller one, is fitted to it.
    WindowFitting {}

    // This device's login password, asked over this window when it was in front as the ask began.
    OwnerPromptHost {}
}
