import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// The device settings: what belongs to this device alone, each choice stored the moment it
// changes. Appearance, files, this app, this device's SSH key, its approvals and notifications.
ThemedForm {
    id: form

    readonly property alias settings: settings

    objectName: "deviceForm"

    DeviceSettingsModel {
        id: settings
    }

    // A row with its label on the leading side and its control on the trailing side.
    component LabeledRow: RowLayout {
        property string label
        property string value

        Layout.fillWidth: true
        spacing: 12

        Label {
            objectName: "label"
            text: parent.label
            textFormat: Text.PlainText
        }

        Item {
            Layout.fillWidth: true
        }

        Label {
            objectName: "value"
            visible: parent.value.length > 0
            text: parent.value
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
            elide: Text.ElideMiddle
            Layout.maximumWidth: 360
        }
    }

    // A menu of choices as wide as its longest one in the font it is drawn in, which the row
    // never squeezes: no choice is cut short.
    component Picker: ComboBox {
        id: picker

        property string chosen
        signal picked(string value)

        readonly property real widestChoice: {
            const choices = model || []
            // Read so that a change of font measures again.
            const font = choiceMetrics.font
            let widest = 0
            for (let i = 0; i < choices.length; ++i)
                widest = Math.max(widest, choiceMetrics.advanceWidth(choices[i].text))
            return Math.ceil(widest)
        }

        textRole: "text"
        valueRole: "value"
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                widestChoice + leftPadding + rightPadding
                                + (contentItem ? contentItem.leftPadding + contentItem.rightPadding : 0) + 2)
        Layout.minimumWidth: implicitWidth
        currentIndex: count > 0 ? indexOfValue(chosen) : -1
        onActivated: picked(currentValue)

        FontMetrics {
            id: choiceMetrics

            font: picker.font
        }
    }

    Item {
        implicitHeight: 4
    }

    FormSection {
        objectName: "appearanceSection"
        header: qsTr("Appearance")
        footer: settings.appearanceFooter

        LabeledRow {
            label: qsTr("Appearance")

            ThemedSegments {
                objectName: "appearance"
                model: Theme.appearances
                currentValue: Theme.appearance
                onActivated: value => Theme.appearance = value
            }
        }

        LabeledRow {
            label: qsTr("Color")

            ColumnLayout {
                spacing: 4

                ThemeSwatches {
                    objectName: "swatches"
                    Layout.alignment: Qt.AlignRight
                    selection: Theme.themeColor
                    onChosen: theme => Theme.themeColor = theme
                }

                Label {
                    objectName: "colorTitle"
                    Layout.alignment: Qt.AlignRight
                    text: Theme.title(Theme.themeColor)
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
            }
        }

        LabeledRow {
            label: qsTr("Chat icons")

            ThemedSegments {
                objectName: "chatIcons"
                model: settings.chatIconChoices
                currentValue: settings.chatIcons
                onActivated: value => settings.chatIcons = value
            }
        }

        LabeledRow {
            label: qsTr("Sidebar size")

            Picker {
                objectName: "sidebarSize"
                model: settings.sidebarSizeChoices
                chosen: settings.sidebarSize
                onPicked: value => settings.sidebarSize = value
                Accessible.name: qsTr("Sidebar size")
            }
        }

        LabeledRow {
            label: qsTr("Chat text size")

            Picker {
                objectName: "chatText"
                model: settings.chatTextChoices
                chosen: settings.chatText
                onPicked: value => settings.chatText = value
                Accessible.name: qsTr("Chat text size")
            }
        }

        ThemedSwitch {
            objectName: "recentChats"
            Layout.fillWidth: true
            text: qsTr("Recent chats")
            checked: settings.recentChats
            onToggled: settings.recentChats = checked
        }

        LabeledRow {
            label: qsTr("Chats shown")
            enabled: settings.recentChats

            SpinBox {
                objectName: "recentCount"
                Layout.preferredWidth: 110
                from: 1
                to: 8
                stepSize: 1
                value: settings.chatsShown
                editable: false
                onValueModified: settings.chatsShown = value
                Accessible.name: qsTr("Chats shown")
            }
        }

        Button {
            objectName: "copyWrenDiagnostics"
            text: qsTr("Copy Wren Diagnostics")
            onClicked: settings.copyWrenDiagnostics()
        }
    }

    FormSection {
        objectName: "filesSection"
        header: qsTr("Files")
        footer: qsTr("For Markdown, code and text, pictures and PDFs. Other files open as before, and a link's menu always has every choice.")

        LabeledRow {
            label: qsTr("Open Files from Replies")

            Picker {
                objectName: "replyFiles"
                model: settings.replyFileChoices
                chosen: settings.replyFiles
                onPicked: value => settings.replyFiles = value
                Accessible.name: qsTr("Open Files from Replies")
            }
        }
    }

    FormSection {
        objectName: "webSection"
        header: qsTr("Web Tabs")

        ClearWebsiteDataRow {
            id: websiteData
        }

        Button {
            objectName: "clearWebsiteData"
            flat: true
            enabled: !websiteData.cleared
            contentItem: SymbolLabel {
                objectName: "clearWebsiteDataLabel"
                systemImage: "globe"
                title: websiteData.label
            }
            Accessible.name: websiteData.label
            onClicked: websiteDataQuestion.open()
        }

        AppDialog {
            id: websiteDataQuestion

            objectName: "clearWebsiteDataQuestion"
            title: websiteData.questionTitle
            width: 400

            Label {
                width: parent.width
                text: websiteData.questionMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }

            footer: DialogButtonBox {
                Button {
                    objectName: "cancelClearWebsiteData"
                    text: qsTr("Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }

                Button {
                    objectName: "confirmClearWebsiteData"
                    text: qsTr("Clear Website Data")
                    palette.buttonText: Env.colors.red
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    onClicked: {
                        websiteDataQuestion.close()
                        websiteData.clear()
                    }
                }
            }
        }
    }

    FormSection {
        objectName: "appSection"
        header: qsTr("This app")
        footer: settings.appFooter

        LabeledRow {
            objectName: "appRow"
            label: qsTr("App")
            value: settings.appLine
        }

        LabeledRow {
            objectName: "channelRow"
            visible: settings.channelLine.length > 0
            label: qsTr("From")
            value: settings.channelLine
        }

        TextEdit {
            objectName: "versionCaption"
            Layout.fillWidth: true
            text: settings.versionCaption
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
        }

        CheckForUpdatesRow {
            Layout.fillWidth: true
        }

        LabeledRow {
            objectName: "backendRow"
            label: qsTr("Backend")
            value: settings.backendHost
        }
    }

    FormSection {
        objectName: "keySection"
        header: qsTr("SSH key")
        footer: qsTr("Kept in this computer's keyring. Servers get only this public line.")

        SymbolLabel {
            objectName: "keyUnavailable"
            visible: settings.deviceKeyLine.length === 0
            systemImage: "exclamationmark.triangle"
            title: qsTr("This device's key isn't available in this build.")
            color: Env.colors.orange
        }

        TextEdit {
            objectName: "deviceKeyLine"
            Layout.fillWidth: true
            visible: settings.deviceKeyLine.length > 0
            text: settings.deviceKeyLine
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: 11
            color: Env.colors.text
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
        }

        CopyButton {
            objectName: "copyPublicKey"
            visible: settings.deviceKeyLine.length > 0
            title: qsTr("Copy Public Key")
            text: settings.deviceKeyLine
        }
    }

    FormSection {
        objectName: "approvalsSection"
        header: qsTr("Approvals")
        footer: qsTr("Each approval is signed by this device's key after your login password. Servers it's registered with accept only signed approvals.")

        LabeledRow {
            objectName: "deviceIDRow"
            visible: settings.approvalDeviceID.length > 0
            label: qsTr("Device ID")

            TextEdit {
                objectName: "deviceID"
                text: settings.approvalDeviceID
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                font.family: "monospace"
                font.pixelSize: 11
                color: Env.colors.secondaryText
                selectionColor: Env.colors.highlight
                selectedTextColor: Env.colors.highlightedText
            }
        }

        LabeledRow {
            objectName: "registeredRow"
            label: qsTr("Registered with")
            value: settings.registeredWith
        }
    }

    FormSection {
        objectName: "notificationsSection"
        header: qsTr("Notifications")
        footer: qsTr("While muted, Vantle's notifications on this device arrive without a sound or banner, and wait in the notification list. Requests from your other devices still alert.")

        MuteRow {
            Layout.fillWidth: true
        }
    }
}
