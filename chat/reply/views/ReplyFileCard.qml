import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Shapes
import Vantle.Ui
import Vantle.Files
import Vantle.Reply

// One file a reply names: its icon, name and where it stands on its way to this computer, with the
// controls of that state (Download or Not Now for a large file, progress and Stop, Dismiss after a
// failure, the file's actions once it is available). Narrow cards put the controls on their own
// line under the texts. A secondary click lists every action.
Rectangle {
    id: card

    // One entry of ReplyDownloads.cards().
    property var entry: ({})
    property string chatID
    property string chatServerID

    readonly property var commands: entry.commands || []
    readonly property real textsWidth: Math.max(nameLabel.implicitWidth, lineLabel.implicitWidth + 16)
    readonly property real wideWidth: 12 + 32 + 10 + textsWidth + 8 + controls.implicitWidth + 12
    readonly property bool wide: wideWidth <= width

    function act(action) {
        if (action === "saveCopy") {
            saveDialog.open()
            return
        }
        ReplyDownloads.act(entry.serverID, entry.path, action, chatID, chatServerID)
    }
    function titleOf(action) {
        for (let i = 0; i < commands.length; ++i)
            if (commands[i].action === action)
                return commands[i].title
        return ""
    }

    objectName: "fileCard"
    width: Math.min(parent ? parent.width : 560, 560)
    implicitHeight: content.implicitHeight + 18
    radius: 10
    color: Env.colors.card
    Accessible.role: Accessible.Grouping
    Accessible.name: (entry.name || "") + ", " + (entry.line || "")

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }

    Column {
        id: content

        x: 12
        y: 9
        width: card.width - 24
        spacing: 6

        Row {
            spacing: 10

            Item {
                id: icon

                width: 32
                height: 32

                Image {
                    id: thumbnail

                    objectName: "fileThumbnail"
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: card.entry.thumbnail || ""
                    sourceSize: Qt.size(64, 64)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                Symbol {
                    objectName: "fileSymbol"
                    anchors.centerIn: parent
                    visible: !thumbnail.visible
                    name: card.entry.symbol || "doc"
                    size: 26
                    color: Env.colors.secondaryText
                }
            }

            Column {
                id: texts

                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                width: Math.min(card.textsWidth, content.width - 42 - (card.wide ? controls.implicitWidth + 8 : 0))

                Label {
                    id: nameLabel

                    objectName: "fileCardName"
                    width: Math.min(implicitWidth, texts.width)
                    text: card.entry.name || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                    color: Env.colors.text
                }

                Row {
                    spacing: 4

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!card.entry.failure || !!card.entry.copied
                        name: card.entry.failure ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                        size: 12
                        color: card.entry.failure ? Env.colors.orange : Env.colors.secondaryText
                    }
                    Label {
                        id: lineLabel

                        objectName: "fileCardLine"
                        width: Math.min(implicitWidth, texts.width - 16)
                        text: card.entry.line || ""
                        textFormat: Text.PlainText
                        wrapMode: card.entry.failure ? Text.Wrap : Text.NoWrap
                        elide: card.entry.failure ? Text.ElideNone : Text.ElideRight
                        font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                        color: Env.colors.secondaryText
                    }
                }

                Label {
                    objectName: "fileCardProblem"
                    visible: text.length > 0
                    width: texts.width
                    text: card.entry.problem || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                    color: Env.colors.orange
                }
            }
        }

        Row {
            id: controls

            objectName: "fileCardControls"
            parent: card.wide ? wideSlot : narrowSlot
            anchors.verticalCenter: card.wide ? parent.verticalCenter : undefined
            // Placed by its x rather than a right anchor: an anchor let go leaves the row where it
            // held it, so a card that turned narrow would show its controls past its edge.
            x: card.wide ? parent.width - width : 0
            spacing: card.wide ? 12 : 16

            BusyIndicator {
                objectName: "fileCardBusy"
                visible: card.entry.controls === "spinner" || (card.entry.controls === "actions" && !!card.entry.working)
                running: visible
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
            }

            Button {
                objectName: "fileCardDownload"
                visible: card.entry.controls === "confirm"
                flat: true
                text: qsTr("Download")
                onClicked: card.act("confirm")
            }
            Button {
                objectName: "fileCardNotNow"
                visible: card.entry.controls === "confirm"
                flat: true
                text: qsTr("Not Now")
                onClicked: card.act("notNow")
            }

            Shape {
                id: ring

                objectName: "fileCardProgress"
                visible: card.entry.controls === "progress"
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.ProgressBar
                Accessible.name: qsTr("Downloading")

                ShapePath {
                    strokeColor: Env.colors.separator
                    strokeWidth: 2
                    fillColor: "transparent"
                    PathAngleArc { centerX: 8; centerY: 8; radiusX: 7; radiusY: 7; startAngle: 0; sweepAngle: 360 }
                }
                ShapePath {
                    strokeColor: Env.colors.accent
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: 8; centerY: 8; radiusX: 7; radiusY: 7; startAngle: -90
                        sweepAngle: 360 * Math.max(0, Math.min(1, card.entry.fraction || 0))
                    }
                }
            }
            Button {
                objectName: "fileCardStop"
                visible: card.entry.controls === "progress"
                flat: true
                text: qsTr("Stop")
                onClicked: card.act("stop")
            }

            // A file only an administrator may read, in a chat on its server: read it with sudo and
            // show it beside the chat.
            Button {
                objectName: "fileCardAdmin"
                visible: !!card.entry.offerAdmin
                flat: true
                text: qsTr("Open as Administrator…")
                onClicked: {
                    adminSheets.active = true
                    ReplyDownloads.openAsAdministrator(card.entry.serverID, card.entry.path, card.chatID,
                                                       card.chatServerID, adminSheets.item.admin)
                }
            }

            Button {
                objectName: "fileCardDismiss"
                visible: card.entry.controls === "dismiss"
                flat: true
                text: qsTr("Dismiss")
                onClicked: card.act("dismiss")
            }

            // The file's actions: the first two at hand, every one in the menu.
            Repeater {
                model: card.entry.controls === "actions" ? card.commands.slice(0, 2) : []

                delegate: CapsuleButton {
                    required property var modelData

                    objectName: "fileCardAction_" + modelData.action
                    anchors.verticalCenter: parent.verticalCenter
                    title: modelData.title
                    systemImage: modelData.action === "open" ? "arrow.up.forward.app"
                               : modelData.action === "download" ? "arrow.down.circle" : "folder"
                    onClicked: card.act(modelData.action)
                }
            }
            CapsuleButton {
                objectName: "fileCardMore"
                visible: card.entry.controls === "actions"
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "ellipsis"
                help: qsTr("More")
                onClicked: menu.popup(this, 0, height)
            }
        }

        Item {
            id: narrowSlot

            x: 42
            width: content.width - 42
            visible: !card.wide
            height: card.wide ? 0 : controls.implicitHeight
        }
    }

    Item {
        id: wideSlot

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        visible: card.wide
    }

    Menu {
        id: menu

        objectName: "fileCardMenu"

        Repeater {
            model: card.commands

            delegate: MenuItem {
                required property var modelData

                objectName: "fileCardMenu_" + modelData.action
                text: modelData.title
                onTriggered: card.act(modelData.action)
            }
        }
    }

    FileDialog {
        id: saveDialog

        fileMode: FileDialog.SaveFile
        selectedFile: "file:///" + (card.entry.name || "")
        onAccepted: ReplyDownloads.saveCopy(card.entry.serverID, card.entry.path, selectedFile)
    }

    // The administrator password sheet of "Open as Administrator…", made the first time it is asked for.
    Loader {
        id: adminSheets

        active: false
        sourceComponent: AdminSheets {}
    }
}
