import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Window
import Vantle.ChatActions

// The main window's content: the sidebar beside the detail area, with the window-level sheets
// and alerts over both. The sidebar comes from its own module through `sidebar`: a component
// given this root view as `root` (its search text and actions); a placeholder until then.
Item {
    id: rootView

    property alias restorationKey: model.restorationKey
    readonly property alias model: model
    // The find commands of the chat in the detail area, for the menu bar.
    readonly property var chatFindCommand: detailView.chatFindCommand
    // The pane layout commands of that chat.
    readonly property var paneLayoutCommand: detailView.paneLayoutCommand
    readonly property var documentZoom: detailView.documentZoom
    property Component sidebar: Windows.sidebarSource().toString().length > 0
                                ? Qt.createComponent(Windows.sidebarSource()) : placeholderSidebar

    Component {
        id: placeholderSidebar

        SidebarPlaceholder {}
    }

    RootViewModel {
        id: model
    }

    CanvasBackground {
        anchors.fill: parent
    }

    // The sidebar stands beside the detail only while both fit; the model decides from these.
    readonly property var room: [width, detailView.minimumWidth]
    onRoomChanged: model.setRoom(width, detailView.minimumWidth)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: sidebarColumn

            objectName: "sidebar"
            Layout.fillHeight: true
            Layout.minimumWidth: 240
            Layout.preferredWidth: 280
            visible: model.sidebarDocked

            SidebarTint {
                anchors.fill: parent
            }

            SidebarSizing {
                id: dockedSizing

                anchors.fill: parent

                // One sidebar for both places: beside the detail, or over it.
                Loader {
                    objectName: "sidebarSlot"
                    parent: model.sidebarFloating ? floatingSizing : dockedSizing
                    anchors.fill: parent
                    sourceComponent: rootView.sidebar
                    onLoaded: if (item.hasOwnProperty("root")) item.root = model
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            visible: model.sidebarDocked
            color: Env.colors.separator
        }

        Item {
            objectName: "detail"
            Layout.fillWidth: true
            Layout.fillHeight: true

            SolidCanvas {
                anchors.fill: parent
            }

            // The servers overview, with the detail pushed over it while something is chosen.
            Item {
                objectName: "overview"
                anchors.fill: parent
                visible: model.showsOverview && !model.detailPushed

                Loader {
                    objectName: "overviewPage"
                    anchors.fill: parent
                    active: parent.visible
                    sourceComponent: Windows.overviewSource().toString().length > 0
                                     ? Qt.createComponent(Windows.overviewSource()) : overviewPlaceholder
                }

                Component {
                    id: overviewPlaceholder

                    Item {
                        ContentUnavailable {
                            anchors.centerIn: parent
                            title: qsTr("Servers")
                            systemImage: "server.rack"
                        }
                    }
                }
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                visible: !model.showsOverview || model.detailPushed

                ToolButton {
                    objectName: "back"
                    visible: model.showsOverview && model.detailPushed
                    text: qsTr("Back")
                    onClicked: model.goBack()
                }

                DetailView {
                    id: detailView

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: model
                }
            }
        }
    }

    // The sidebar over the detail, asked for while the window has no room for it beside the
    // detail; a click beside it or Escape puts it away.
    MouseArea {
        objectName: "floatingSidebarScrim"
        anchors.fill: parent
        visible: model.sidebarFloating
        z: 1
        onClicked: model.closeFloatingSidebar()
    }

    Item {
        id: floatingSidebar

        objectName: "floatingSidebar"
        visible: model.sidebarFloating
        z: 1
        width: Math.min(280, rootView.width - 40)
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        // Clicks on the sidebar's empty places stay in it.
        MouseArea {
            anchors.fill: parent
        }

        SolidCanvas {
            anchors.fill: parent
        }

        SidebarTint {
            anchors.fill: parent
        }

        SidebarSizing {
            id: floatingSizing

            anchors.fill: parent
        }

        Rectangle {
            anchors.left: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: Env.colors.separator
        }
    }

    Shortcut {
        sequence: "Escape"
        enabled: model.sidebarFloating
        onActivated: model.closeFloatingSidebar()
    }

    // Agents asking to connect their chats, over whatever the window shows.
    ConnectionBanners {
        objectName: "connectionBannersOverlay"
        actions: model.actions
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 1
    }

    SheetHost {
        anchors.fill: parent
        model: model
        z: 2
    }

    // What the window's pending chat action needs on screen (the sidebar's menus raise it), made
    // the first time an action needs something.
    Loader {
        readonly property bool wanted: model.actions !== null
                                       && (model.actions.actionID.length > 0 || model.actions.sheet.length > 0
                                           || model.actions.showsProblem || model.actions.showsSwitch)

        objectName: "actionPresenter"
        anchors.fill: parent
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true
        sourceComponent: SessionActionPresenter {
            host: model.actions
        }
    }

    // The window's alert, made the first time there is one.
    Loader {
        readonly property bool wanted: model.alert !== "none"

        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true

        sourceComponent: AppDialog {
            objectName: "alert"
            returnAccepts: true
            visible: model.alert !== "none"
            title: model.alertTitle
            standardButtons: Dialog.Ok
            // The message's measure: the natural width of a long message would size the dialog
            // around it, and the dialog's size would wrap the message again.
            contentWidth: 320
            onClosed: if (model.alert !== "none") model.dismissAlert()

            Label {
                objectName: "alertMessage"
                width: 320
                visible: text.length > 0
                text: model.alertMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
    }
}
