import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Vantle.Ui
import Vantle.Composer

// The message box under a chat: status line, slash-command menu, the input box with its
// attachment strips, text field (or the dictation bar while dictating), dictate and send or stop
// buttons, and the row of chat controls. Everything it shows and every rule comes from its
// ComposerBar (`bar`).
ColumnLayout {
    id: root

    property QtObject bar
    property var colors: Env.colors
    readonly property var status: bar ? bar.statusLine : ({})
    // The row of chat controls (permissions, goal, repeat, model, effort, key, context), made by
    // whoever shows the composer; without one the row holds the Repeat toggle alone.
    property Component controls: null
    // What a draft chat still needs before it can go, above everything else; made by whoever
    // shows the composer.
    property Component banner: null
    readonly property bool dictating: bar ? bar.speech.dictationBusy : false

    spacing: 6
    Component.onCompleted: {
        if (!bar)
            return
        ImageIntake.install(bar)
        ComposerDictation.install(bar)
        bar.appeared()
    }
    Component.onDestruction: if (bar) bar.disappeared()

    // Going to the background transcribes a recording rather than losing it.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (root.bar && (Qt.application.state === Qt.ApplicationHidden
                             || Qt.application.state === Qt.ApplicationSuspended))
                root.bar.wentToBackground()
        }
    }

    // The file and photo choosers, open while the bar asks for them.
    FileDialog {
        id: fileChooser

        objectName: "fileChooser"
        parentWindow: root.Window.window
        title: qsTr("Attach Files")
        fileMode: FileDialog.OpenFiles
        visible: root.bar ? root.bar.attachments.importingImages : false
        onAccepted: {
            root.bar.attachments.importingImages = false
            root.bar.attachments.attachURLs(selectedFiles)
        }
        onRejected: root.bar.attachments.importingImages = false
    }
    FileDialog {
        id: photoChooser

        objectName: "photoChooser"
        parentWindow: root.Window.window
        title: qsTr("Attach Photos")
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.gif *.heic *.webp *.bmp *.tif *.tiff)")]
        visible: root.bar ? root.bar.attachments.pickingPhotos : false
        onAccepted: {
            root.bar.attachments.pickingPhotos = false
            root.bar.attachments.takePhotoURLs(selectedFiles)
        }
        onRejected: root.bar.attachments.pickingPhotos = false
    }

    Loader {
        objectName: "bannerSlot"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        active: root.banner !== null
        visible: active && item !== null && item.implicitHeight > 0
        sourceComponent: root.banner
    }

    // The status line: the first message that applies.
    RowLayout {
        objectName: "statusLine"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        visible: root.status.kind !== undefined && root.status.kind !== ""
        spacing: 8

        Symbol {
            name: root.status.symbol || ""
            size: 12
            color: root.status.red ? "#e5484d" : root.colors.secondaryText
        }
        Label {
            objectName: "statusText"
            Layout.fillWidth: true
            text: root.status.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 9
            color: root.status.red ? "#e5484d" : root.colors.secondaryText
        }
        Button {
            objectName: "retryDictation"
            visible: root.status.retry === true
            text: qsTr("Try Again")
            flat: true
            font.pointSize: 9
            onClicked: root.bar.speech.finishDictation()
        }
        Button {
            objectName: "discardDictation"
            visible: root.status.retry === true
            text: qsTr("Discard")
            flat: true
            font.pointSize: 9
            palette.buttonText: "#e5484d"
            onClicked: root.bar.speech.cancelDictation()
        }
        Button {
            objectName: "logIn"
            visible: root.status.logIn === true
            text: qsTr("Log In…")
            flat: true
            font.pointSize: 9
            onClicked: root.bar.logIn()
        }
    }

    SlashMenu {
        objectName: "slashMenu"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        visible: rows.length > 0
        rows: root.bar ? root.bar.slash.slashRows : []
        highlighted: root.bar ? root.bar.slash.highlightedRow : -1
        colors: root.colors
        onChoose: function(name) { root.bar.pickSlashCommand(name) }
    }

    // The input box.
    Rectangle {
        id: box

        objectName: "inputBox"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        implicitHeight: boxColumn.implicitHeight + 10
        radius: 20
        color: root.colors.field
        border.width: !root.bar ? 0.5 : root.bar.border === "drop" ? 2 : root.bar.border === "goal" ? 1 : 0.5
        border.color: !root.bar || root.bar.border === "plain"
            ? Qt.rgba(root.colors.secondaryText.r, root.colors.secondaryText.g, root.colors.secondaryText.b, 0.4)
            : Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, root.bar.border === "drop" ? 1.0 : 0.7)

        DropArea {
            anchors.fill: parent
            onEntered: function(drag) {
                if (ComposerIntake.offersAttachments(drag.urls, drag.formats))
                    root.bar.attachments.dropTargeted = true
            }
            onExited: root.bar.attachments.dropTargeted = false
            onDropped: function(drop) {
                root.bar.attachments.dropTargeted = false
                const image = drop.formats.indexOf("image/png") >= 0 ? drop.getDataAsArrayBuffer("image/png") : new ArrayBuffer(0)
                if (ComposerIntake.takeDrop(root.bar, drop.urls, image))
                    drop.accept(Qt.CopyAction)
            }
        }

        ColumnLayout {
            id: boxColumn

            anchors.fill: parent
            anchors.margins: 5
            spacing: 8

            AttachmentStrip {
                objectName: "imageStrip"
                Layout.fillWidth: true
                Layout.leftMargin: 9
                visible: rows.length > 0
                rows: root.bar ? root.bar.attachments.imageRows : []
                onRemove: function(id) { root.bar.attachments.removeImage(id) }
            }
            FileAttachmentStrip {
                objectName: "fileStrip"
                Layout.fillWidth: true
                Layout.leftMargin: 9
                visible: rows.length > 0
                rows: root.bar ? root.bar.attachments.fileRows : []
                onRemove: function(id) { root.bar.attachments.removeFile(id) }
            }
            PasteStrip {
                objectName: "pasteStrip"
                Layout.fillWidth: true
                Layout.leftMargin: 9
                visible: rows.length > 0
                rows: root.bar ? root.bar.attachments.pasteRows : []
                onRemove: function(id) { root.bar.attachments.removePaste(id) }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                // Attach: a click opens the file chooser; holding it offers photos or files.
                AbstractButton {
                    id: attach

                    objectName: "attach"
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: 30
                    implicitHeight: 30
                    enabled: root.bar ? !root.bar.speech.dictationBusy : false
                    text: qsTr("Attach Files… (Ctrl+Shift+A); hold for Photos")
                    Accessible.name: qsTr("Add a photo or file")
                    hoverEnabled: true
                    ToolTip.visible: hovered && !attachMenu.visible
                    ToolTip.text: text
                    ToolTip.delay: 600
                    onClicked: root.bar.attachments.chooseFiles()
                    onPressAndHold: attachMenu.popup(attach, 0, -attachMenu.implicitHeight - 4)

                    Menu {
                        id: attachMenu

                        objectName: "attachMenu"

                        MenuItem {
                            objectName: "attachPhotos"
                            text: qsTr("Photos…")
                            icon.source: "qrc:/symbols/icons/library-photo.svg"
                            onTriggered: root.bar.attachments.choosePhotos()
                        }
                        MenuItem {
                            objectName: "attachFiles"
                            text: qsTr("Files…")
                            icon.source: "qrc:/symbols/icons/folder.svg"
                            onTriggered: root.bar.attachments.chooseFiles()
                        }
                    }
                    background: Rectangle {
                        radius: width / 2
                        color: Qt.rgba(root.colors.secondaryText.r, root.colors.secondaryText.g, root.colors.secondaryText.b, 0.18)
                    }
                    contentItem: Item {
                        Symbol {
                            anchors.centerIn: parent
                            name: "plus"
                            size: 13
                            color: attach.enabled ? root.colors.text
                                : Qt.rgba(root.colors.text.r, root.colors.text.g, root.colors.text.b, 0.35)
                        }
                    }
                }
                Shortcut {
                    sequences: ["Shift+Ctrl+A"]
                    enabled: attach.enabled
                    onActivated: root.bar.attachments.chooseFiles()
                }

                // While dictating, the dictation bar stands in for the field, caption, dictate
                // button and send slot.
                DictationBar {
                    objectName: "dictationBar"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    visible: root.dictating
                    dictation: root.bar ? root.bar.speech.dictation : null
                    onCancel: root.bar.speech.cancelDictation()
                    onFinish: root.bar.speech.finishDictation()
                }

                ComposerField {
                    id: field

                    objectName: "field"
                    visible: !root.dictating
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    bar: root.bar
                }

                Label {
                    objectName: "requirement"
                    Layout.alignment: Qt.AlignBottom
                    Layout.preferredHeight: 30
                    verticalAlignment: Text.AlignVCenter
                    visible: text.length > 0 && !root.dictating
                    text: root.bar ? root.bar.requirementLabel : ""
                    font.pointSize: 9
                    color: root.colors.secondaryText
                }

                AbstractButton {
                    id: mic

                    objectName: "mic"
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: 30
                    implicitHeight: 30
                    visible: !root.dictating && (root.bar ? root.bar.speech.dictation !== null : false)
                    text: qsTr("Dictate")
                    Accessible.name: text
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: text
                    ToolTip.delay: 600
                    onClicked: root.bar.speech.startDictation()
                    background: Item {}
                    contentItem: Item {
                        Symbol {
                            anchors.centerIn: parent
                            name: "mic"
                            size: 17
                            color: root.colors.secondaryText
                        }
                    }
                }

                BusyIndicator {
                    objectName: "creating"
                    Layout.alignment: Qt.AlignBottom
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    visible: !root.dictating && (root.bar ? root.bar.sendSlot === "progress" : false)
                    running: visible
                }
                ComposerRoundButton {
                    id: sendButton

                    objectName: "send"
                    Layout.alignment: Qt.AlignBottom
                    visible: !root.dictating && (root.bar ? root.bar.sendSlot === "send" : true)
                    enabled: root.bar ? root.bar.canSend : false
                    text: root.bar ? root.bar.sendTitle : qsTr("Send")
                    systemImage: "arrow.up"
                    colors: root.colors
                    fill: root.colors.accent
                    onClicked: root.bar.send(false)
                }
                ComposerRoundButton {
                    objectName: "stop"
                    Layout.alignment: Qt.AlignBottom
                    visible: !root.dictating && (root.bar ? root.bar.sendSlot === "stop" : false)
                    text: qsTr("Stop")
                    systemImage: "stop.fill"
                    colors: root.colors
                    fill: root.colors.text
                    onClicked: root.bar.stop()
                }
                Shortcut {
                    sequences: ["Ctrl+Return", "Ctrl+Enter"]
                    enabled: sendButton.visible && sendButton.enabled
                    onActivated: root.bar.send(false)
                }
                Shortcut {
                    sequences: ["Shift+Ctrl+Return", "Shift+Ctrl+Enter"]
                    enabled: root.bar ? root.bar.showsSendNow : false
                    onActivated: root.bar.send(true)
                }
                Shortcut {
                    sequences: ["Ctrl+."]
                    enabled: root.bar ? root.bar.sendSlot === "stop" : false
                    onActivated: root.bar.stop()
                }
                // Escape in the field goes to the composer's keys (the slash menu first).
                Shortcut {
                    objectName: "escapeStops"
                    sequences: ["Escape"]
                    enabled: root.bar ? root.bar.sendSlot === "stop" && !root.bar.fieldFocused : false
                    onActivated: root.bar.stop()
                }
            }
        }
    }

    // What a repeat of this message will carry, said before it is sent.
    Label {
        objectName: "repeatNotice"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 8
        visible: text.length > 0
        text: root.bar ? root.bar.repeat.repeatNotice : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: 9
        color: root.colors.secondaryText
    }

    // The row of chat controls: a slot that whoever shows the composer fills (`controls`).
    Loader {
        objectName: "controlsRow"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        sourceComponent: root.controls ? root.controls : defaultControls
    }
    Component {
        id: defaultControls

        RowLayout {
            spacing: 2

            RepeatToggle {
                objectName: "repeatToggle"
                bar: root.bar
                colors: root.colors
            }
            Item { Layout.fillWidth: true }
        }
    }
}
