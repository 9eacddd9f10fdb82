import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatActions
import Vantle.Controls
import Vantle.ChatWindow

// The chat's toolbar: leading, the anchor (the chat's title renamed in place, the "More for this
// chat" menu and, under the title, the server's name with the Chat Settings button); its widths
// follow the chat area's width through ChatToolbarModel (the title shrinks in steps and hides, the
// anchor folds last). A draft shows its title without rename or menu.
Item {
    id: toolbar

    property QtObject session
    property string serverID
    property string serverName
    // The window's chat action host; its chat menu follows the toolbar's own entries.
    property SessionActionHost actionHost
    property bool buttonsAtStart: false
    readonly property alias model: model

    signal settingsRequested()

    implicitHeight: 52

    ChatToolbarModel {
        id: model

        session: toolbar.session
        serverID: toolbar.serverID
        serverName: toolbar.serverName
        areaWidth: toolbar.width
        buttonsAtStart: toolbar.buttonsAtStart
        onRecheck: toolbar.measure()
    }

    function measure() {
        if (!anchor.visible || editor.editing)
            return
        model.measureAnchor(anchor.width, editor.maximum > 0 ? editor.titleWidth : 0,
                            editor.maximum > 0 ? editor.subtitleWidth : 0, anchor.x)
    }

    Item {
        id: anchor

        objectName: "chatToolbarAnchor"
        x: toolbar.buttonsAtStart ? 150 : 12
        anchors.verticalCenter: parent.verticalCenter
        width: model.isDraft ? draftTitle.implicitWidth : editor.width
        height: model.isDraft ? draftTitle.implicitHeight : editor.height
        onWidthChanged: Qt.callLater(toolbar.measure)

        // A draft's title: "New chat", its server (a menu that moves it) and its folder.
        DraftTitle {
            id: draftTitle

            objectName: "draftTitle"
            visible: model.isDraft
            draft: model.isDraft ? toolbar.session : null
            serverName: toolbar.serverName
            onChooseFolder: draftFolder.show()
        }
        DraftFolderSheet {
            id: draftFolder

            draft: model.isDraft ? toolbar.session : null
        }

        InlineTitleEditor {
            id: editor

            visible: !model.isDraft
            objectName: "titleEditor"
            title: model.title
            subtitle: model.subtitle
            maximum: model.titleMaximum
            folded: model.anchorFolded
            hasMenu: !model.isDraft
            accessory: settingsButton
            onCommitted: text => model.rename(text)
            onMenuRequested: at => toolbar.openMenu(at)
        }
    }

    Component {
        id: settingsButton

        Item {
            objectName: "chatSettingsButton"
            width: 18
            height: 16

            Symbol {
                anchors.centerIn: parent
                name: "gearshape"
                size: 10
                color: Env.colors.secondaryText
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onClicked: toolbar.settingsRequested()
                ToolTip.visible: containsMouse
                ToolTip.delay: 800
                ToolTip.text: qsTr("Chat Settings")
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Chat Settings")
            }
        }
    }

    // The menu is made each time it opens: its entries follow the chat's state.
    function openMenu(at) {
        const entries = toolbar.actionHost && toolbar.session
                ? toolbar.actionHost.chatMenu(toolbar.serverID, toolbar.session.info.id, false, false) : []
        const menu = toolbar.actionHost ? actionMenu.createObject(toolbar, { host: toolbar.actionHost, entries: entries })
                                        : plainMenu.createObject(toolbar)
        const own = model.menuEntries
        for (let i = own.length - 1; i >= 0; --i)
            menu.insertItem(0, ownItem.createObject(menu, { entry: own[i] }))
        if (entries.length > 0)
            menu.insertItem(own.length, separator.createObject(menu))
        menu.closed.connect(() => menu.destroy())
        menu.popup(at, 0, at.height)
        return menu
    }

    Component {
        id: actionMenu

        ActionMenu {
            objectName: "chatToolbarMenu"
        }
    }
    Component {
        id: plainMenu

        Menu {
            objectName: "chatToolbarMenu"
        }
    }
    Component {
        id: separator

        MenuSeparator {}
    }
    Component {
        id: ownItem

        MenuItem {
            property string entry

            objectName: "entry:" + entry
            action: Action {
                text: entry === "rename" ? qsTr("Rename") : entry === "newBrowserTab" ? qsTr("New Browser Tab") : qsTr("Chat Settings")
                shortcut: entry === "rename" ? "R" : undefined
                onTriggered: {
                    if (entry === "rename")
                        editor.beginEditing()
                    else if (entry === "newBrowserTab")
                        model.newBrowserTab()
                    else
                        toolbar.settingsRequested()
                }
            }
        }
    }
}
