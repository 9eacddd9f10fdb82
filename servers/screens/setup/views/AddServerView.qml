import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup
import Vantle.ServerAccess
import Vantle.Servers as Servers

// The "Add Server" sheet: the wizard's current step between its problem and its progress, and the
// sheet's two buttons. Whoever presents it closes it on the wizard's `finished` and, on `added`,
// opens that server's Set Up sheet once this one has gone.
SheetChrome {
    id: sheet

    required property AddServerModel wizard

    objectName: "addServer"
    title: qsTr("Add Server")
    sheetWidth: 560
    minimumHeight: 460
    fillsHeight: true

    // The fields of a form start at one x: their labels share the width of the widest.
    readonly property real labelWidth: Math.ceil(Math.max(nameMetrics.width, addressMetrics.width, portMetrics.width,
                                                          userMetrics.width, groupMetrics.width, relayMetrics.width))

    // Each step starts with the keyboard where the person types next: the name, then the
    // password; elsewhere the sheet itself, so that Return and Escape still reach its buttons.
    function focusStep() {
        if (sheet.wizard.stepName === "details")
            nameField.field.forceActiveFocus()
        else if (sheet.wizard.stepName === "login" && passwordField.visible)
            passwordField.forceActiveFocus()
        else
            sheet.forceActiveFocus()
    }

    Component.onCompleted: focusTimer.start()

    ColumnLayout {
        spacing: 0

        // Once the step's fields are shown.
        Timer {
            id: focusTimer

            interval: 0
            onTriggered: sheet.focusStep()
        }

        Connections {
            target: sheet.wizard

            function onStepChanged() {
                focusTimer.restart()
            }
        }

        Connections {
            target: sheet.wizard.login

            function onLoginStateChanged() {
                focusTimer.restart()
            }
        }

        // The labels' font, to measure them with.
        Label {
            id: labelFont

            visible: false
        }
        TextMetrics { id: nameMetrics; font: labelFont.font; text: qsTr("Name") }
        TextMetrics { id: addressMetrics; font: labelFont.font; text: qsTr("Address") }
        TextMetrics { id: portMetrics; font: labelFont.font; text: qsTr("Port") }
        TextMetrics { id: userMetrics; font: labelFont.font; text: qsTr("User") }
        TextMetrics { id: groupMetrics; font: labelFont.font; text: qsTr("Group") }
        TextMetrics { id: relayMetrics; font: labelFont.font; text: qsTr("Reach through") }


        ThemedForm {
            objectName: "addServerForm"
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: !sheet.wizard.working

            // ---- The problem ----
            FormSection {
                Layout.margins: 12
                Layout.bottomMargin: 0
                visible: sheet.wizard.problem.length > 0

                ProblemLabel {
                    objectName: "wizardProblem"
                    text: sheet.wizard.problem
                    warning: false
                }
                Button {
                    objectName: "showMeHow"
                    visible: sheet.wizard.refused
                    flat: true
                    text: qsTr("Show Me How")
                    onClicked: sheet.wizard.showGuide()
                }
            }

            // ---- Details ----
            ColumnLayout {
                objectName: "detailsStep"
                Layout.margins: 12
                spacing: 14
                visible: sheet.wizard.stepName === "details"

                FormSection {
                    footer: qsTr("Agents on this computer work as on any server: Vantle connects to it over SSH.")

                    Button {
                        objectName: "addThisMac"
                        flat: true
                        contentItem: SymbolLabel {
                            title: qsTr("Add This Computer")
                            systemImage: "desktopcomputer"
                            color: Env.colors.accent
                        }
                        onClicked: sheet.wizard.addThisMacNow()
                    }
                }

                FormSection {
                    header: qsTr("Server")

                    FormField {
                        id: nameField

                        objectName: "nameField"
                        labelWidth: sheet.labelWidth
                        Layout.fillWidth: true
                        label: qsTr("Name")
                        prompt: "acme-web"
                        text: sheet.wizard.details.name
                        field.inputMethodHints: Qt.ImhNoPredictiveText
                        onEdited: (text) => sheet.wizard.details.name = text
                    }
                    FormField {
                        objectName: "hostField"
                        labelWidth: sheet.labelWidth
                        Layout.fillWidth: true
                        label: qsTr("Address")
                        prompt: "web.example.com"
                        text: sheet.wizard.details.host
                        field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                        onEdited: (text) => sheet.wizard.details.host = text
                    }
                    FormField {
                        objectName: "portField"
                        labelWidth: sheet.labelWidth
                        Layout.fillWidth: true
                        label: qsTr("Port")
                        prompt: "22"
                        text: sheet.wizard.details.port
                        onEdited: (text) => sheet.wizard.details.port = text
                    }
                    FormField {
                        objectName: "userField"
                        labelWidth: sheet.labelWidth
                        Layout.fillWidth: true
                        label: qsTr("User")
                        prompt: "deploy"
                        text: sheet.wizard.details.user
                        field.inputMethodHints: Qt.ImhNoPredictiveText
                        onEdited: (text) => sheet.wizard.details.user = text
                    }
                }

                FormSection {
                    footer: qsTr("Groups organize your servers: by client, project, place, or however you like. Use a relay for servers that aren't reachable directly: Vantle connects to the relay, then to this server through it.")

                    FormField {
                        objectName: "groupField"
                        labelWidth: sheet.labelWidth
                        Layout.fillWidth: true
                        label: qsTr("Group")
                        prompt: qsTr("Optional")
                        text: sheet.wizard.details.group
                        onEdited: (text) => sheet.wizard.details.group = text
                    }
                    RowLayout {
                        objectName: "relayPicker"
                        visible: sheet.wizard.details.relayNames.length > 1
                        spacing: 12

                        Label {
                            Layout.preferredWidth: sheet.labelWidth
                            text: qsTr("Reach through")
                            textFormat: Text.PlainText
                        }
                        ComboBox {
                            Layout.fillWidth: true
                            model: sheet.wizard.details.relayNames
                            currentIndex: sheet.wizard.details.relayIndex
                            onActivated: (index) => sheet.wizard.details.relayIndex = index
                        }
                    }
                }
            }

            // ---- Identity ----
            ColumnLayout {
                objectName: "identityStep"
                Layout.margins: 12
                spacing: 14
                visible: sheet.wizard.stepName === "identity"

                FormSection {
                    header: qsTr("Server identity")
                    footer: qsTr("Check that this matches the server before you continue. Vantle pins it, and stops if it ever changes.")

                    FingerprintText {
                        objectName: "hostFingerprint"
                        Layout.fillWidth: true
                        fingerprint: sheet.wizard.hostIdentity.fingerprint
                    }
                    RowLayout {
                        Label {
                            text: qsTr("Key type")
                            textFormat: Text.PlainText
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "hostKeyType"
                            text: sheet.wizard.hostIdentity.keyType
                            textFormat: Text.PlainText
                            color: Env.colors.secondaryText
                        }
                    }
                }

                FormSection {
                    header: qsTr("Check it on the server")
                    footer: qsTr("Run this on the server itself, for example in its web console or an SSH session you already trust. The SHA256 value it prints should match the one above.")

                    ExactText {
                        objectName: "checkCommand"
                        Layout.fillWidth: true
                        text: sheet.wizard.hostIdentity.checkCommand
                        font: Qt.font({ family: Look.fixedFontFamily, pixelSize: 11 })
                    }
                    CopyButton {
                        objectName: "copyCommand"
                        title: qsTr("Copy Command")
                        text: sheet.wizard.hostIdentity.checkCommand
                    }
                }
            }

            // ---- Login ----
            LoginChoices {
                objectName: "loginStep"
                Layout.margins: 12
                visible: sheet.wizard.stepName === "login"
                wizard: sheet.wizard

                // Without a keyring there is no key of this device to install: say why, and how on.
                Loader {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    active: sheet.wizard.keyring !== null && sheet.wizard.keyring.unavailable
                            && !sheet.wizard.login.showsKeySection
                    visible: active

                    sourceComponent: Servers.KeyringNotice {
                        keyring: sheet.wizard.keyring
                    }
                }

                FormSection {
                    header: qsTr("Log in once")
                    footer: sheet.wizard.login.passwordFooter

                    RowLayout {
                        spacing: 12
                        Label {
                            text: sheet.wizard.login.passwordLabel
                            textFormat: Text.PlainText
                        }
                        TextField {
                            id: passwordField

                            objectName: "passwordField"
                            Layout.fillWidth: true
                            echoMode: TextInput.Password
                            text: sheet.wizard.login.password
                            onTextEdited: sheet.wizard.login.password = text
                        }
                    }
                    ThemedSwitch {
                        objectName: "savePassword"
                        visible: sheet.wizard.login.showsSaveToggle
                        enabled: sheet.wizard.login.canSavePassword
                        text: qsTr("Save password")
                        checked: sheet.wizard.login.savePassword
                        onToggled: sheet.wizard.login.savePassword = checked
                    }
                    ProblemLabel {
                        objectName: "passwordWarning"
                        text: sheet.wizard.login.passwordWarning
                    }
                }

                FormSection {
                    header: qsTr("This line goes into the server's authorized keys")
                    footer: sheet.wizard.login.keyFooter
                    visible: sheet.wizard.login.showsKeySection

                    RowLayout {
                        visible: sheet.wizard.login.keyChoices.length >= 2
                        spacing: 12
                        Label {
                            text: qsTr("Key")
                            textFormat: Text.PlainText
                        }
                        ComboBox {
                            objectName: "keyPicker"
                            Layout.fillWidth: true
                            model: sheet.wizard.login.keyChoices
                            textRole: "title"
                            currentIndex: sheet.wizard.login.keyChoiceIndex
                            onActivated: (index) => sheet.wizard.login.keyChoiceIndex = index
                        }
                    }
                    ExactText {
                        objectName: "chosenKeyLine"
                        Layout.fillWidth: true
                        text: sheet.wizard.login.chosenKeyLine
                        font: Qt.font({ family: Look.fixedFontFamily, pixelSize: 11 })
                    }
                }

                FormSection {
                    visible: sheet.wizard.login.showsAlreadyInstalled

                    Button {
                        objectName: "alreadyInstalled"
                        flat: true
                        text: qsTr("The Key Is Already Installed")
                        onClicked: sheet.wizard.keyIsAlreadyInstalled()
                    }
                }
            }

            // ---- This device's key ----
            ColumnLayout {
                objectName: "deviceKeyStep"
                Layout.margins: 12
                spacing: 14
                visible: sheet.wizard.stepName === "installDeviceKey"

                FormSection {
                    SymbolLabel {
                        title: sheet.wizard.deviceKey.loggedInText
                        systemImage: "checkmark.circle.fill"
                        color: "#2f9e44"
                    }
                }
                FormSection {
                    header: qsTr("Install this device's key too?")
                    footer: sheet.wizard.deviceKey.deviceKeyFooter
                    visible: sheet.wizard.deviceKey.deviceKeyLine.length > 0

                    ExactText {
                        Layout.fillWidth: true
                        text: sheet.wizard.deviceKey.deviceKeyLine
                        font: Qt.font({ family: Look.fixedFontFamily, pixelSize: 11 })
                    }
                }
            }

            // ---- What the server is for ----
            FormSection {
                objectName: "useStep"
                Layout.margins: 12
                visible: sheet.wizard.stepName === "use"
                header: sheet.wizard.use.useHeader
                footer: sheet.wizard.use.agentsUnavailable ? "" : qsTr("You can turn AI agents on or off later on the server's page.")

                SymbolLabel {
                    visible: sheet.wizard.use.agentsUnavailable
                    title: qsTr("Agents on Windows are coming. Until then, Vantle gives you terminals, files and key management here.")
                    systemImage: "info.circle"
                    color: Env.colors.secondaryText
                }

                Repeater {
                    id: useChoices

                    model: sheet.wizard.use.agentsUnavailable ? [] : [
                        { value: false, title: qsTr("SSH and files only"),
                          detail: qsTr("Terminals and file transfer. Nothing is installed on the server, and nothing from it goes to a model provider.") },
                        { value: true, title: qsTr("SSH, files and AI agents"),
                          detail: qsTr("Set Up installs the Vantle Daemon, so agents such as Claude and Codex can work here. What they read goes to their model provider.") }
                    ]

                    // The radio button beside its title, the description under the title: a click
                    // anywhere on the option chooses it.
                    delegate: RowLayout {
                        id: option

                        required property var modelData
                        required property int index
                        readonly property alias radio: radio

                        Layout.fillWidth: true
                        spacing: 6

                        ThemedRadioButton {
                            id: radio

                            objectName: option.modelData.value ? "useWithAI" : "useWithoutAI"
                            Layout.alignment: Qt.AlignTop
                            padding: 0
                            checked: sheet.wizard.use.withAI === option.modelData.value
                            onClicked: sheet.wizard.use.withAI = option.modelData.value
                            onStep: delta => {
                                const next = useChoices.itemAt(option.index + delta)
                                if (next) {
                                    next.radio.forceActiveFocus(Qt.TabFocusReason)
                                    sheet.wizard.use.withAI = next.modelData.value
                                }
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 2

                            Label {
                                Layout.fillWidth: true
                                Layout.minimumHeight: radio.height
                                verticalAlignment: Text.AlignVCenter
                                text: option.modelData.title
                                textFormat: Text.PlainText
                            }
                            Label {
                                Layout.fillWidth: true
                                text: option.modelData.detail
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 11
                                color: Env.colors.secondaryText
                            }

                            TapHandler {
                                onTapped: sheet.wizard.use.withAI = option.modelData.value
                            }
                        }
                    }
                }
            }

            // ---- Progress ----
            FormSection {
                objectName: "progress"
                Layout.margins: 12
                header: qsTr("Progress")
                visible: sheet.wizard.progress.length > 0

                Repeater {
                    model: sheet.wizard.progress

                    // A long line (a key's file and its backup) wraps inside the card.
                    delegate: RowLayout {
                        required property string modelData

                        Layout.fillWidth: true
                        spacing: 6

                        Symbol {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 2
                            name: "checkmark.circle.fill"
                            size: 14
                            color: "#2f9e44"
                        }
                        Label {
                            objectName: "progressLine"
                            Layout.fillWidth: true
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: "#2f9e44"
                        }
                    }
                }
            }
        }

        // ---- The sheet's buttons: not disabled while work runs ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8

            BusyIndicator {
                implicitWidth: 18
                implicitHeight: 18
                running: sheet.wizard.working
                visible: running
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "cancelSide"
                visible: sheet.wizard.cancelTitle.length > 0
                text: sheet.wizard.cancelTitle
                enabled: sheet.wizard.cancelEnabled
                onClicked: sheet.wizard.cancelSide()
            }
            ThemedPrimaryButton {
                objectName: "confirm"
                text: sheet.wizard.confirmTitle
                enabled: sheet.wizard.confirmEnabled
                isDefault: true
                onClicked: sheet.wizard.confirm()
            }
        }

        RemoteLoginGuide {
            guide: sheet.wizard.guide
        }

        ImportKeySheet {
            importer: sheet.wizard.login
        }
    }
}
