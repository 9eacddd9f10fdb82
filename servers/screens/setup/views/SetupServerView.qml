import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerSetup

// The Set Up sheet of one server: the agents it is for, then what the current phase shows
// (checking, the plan, the run, the key offer, the results, a failure), the agents still to
// connect, and the sheet's buttons. Every text and list comes from the sheet's model; closing the
// sheet asks the presenter through `dismiss`, and the sheet's password goes with it.
SheetChrome {
    id: sheet

    property string serverID
    property var chosen: ["claude"]
    // The connect cards, given by the window (they come from the agents' own module); without them
    // the section names the agents.
    property Component connectCards
    // An agent's plan row with its sign-in, given by the window as the cards are; without it the
    // sheet names the plan.
    property Component planRow
    property SetupServerSheetModel holder: SetupServerSheetModel {
        serverID: sheet.serverID
        chosen: sheet.chosen
    }
    readonly property SetupServerModel setup: holder.model
    readonly property string phase: setup ? setup.phase : ""
    // While the steps run, the sheet can't be closed: its presenter keeps Escape from closing it.
    readonly property bool closable: phase !== "running"

    signal dismiss()

    function close() {
        if (sheet.setup)
            sheet.setup.sudoPassword = ""
        sheet.dismiss()
    }

    objectName: "setUpSheet"
    title: setup ? setup.title : ""
    sheetWidth: 600
    minimumHeight: 520
    fillsHeight: true
    scroller: setUpForm

    Component.onDestruction: if (sheet.setup) sheet.setup.sudoPassword = ""

    ColumnLayout {
        spacing: 0

        ThemedForm {
            id: setUpForm

            objectName: "setUpForm"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // A long plan scrolls inside the sheet, which stays within its window.
            Layout.maximumHeight: Math.max(320, (sheet.Window.height > 0 ? sheet.Window.height : 900) - 150)
            visible: sheet.setup !== null

            // The sections, inset from the sheet's edges.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 14

                // ---- Agents ----
                FormSection {
                    objectName: "agentsSection"
                    visible: sheet.phase !== "choosingKeys"
                    header: qsTr("Agents")
                    footer: sheet.setup ? sheet.setup.words.agentsFooter : ""

                    Repeater {
                        model: sheet.setup ? sheet.setup.agents : []

                        ColumnLayout {
                            id: agentEntry

                            required property var modelData

                            Layout.fillWidth: true
                            spacing: 4

                            RowLayout {
                                Layout.fillWidth: true

                                ColumnLayout {
                                    spacing: 2

                                    Label {
                                        text: agentEntry.modelData.name
                                        textFormat: Text.PlainText
                                    }
                                    Label {
                                        visible: agentEntry.modelData.installed
                                        text: qsTr("Installed")
                                        font.pixelSize: 11
                                        color: Env.colors.secondaryText
                                    }
                                }
                                Item {
                                    Layout.fillWidth: true
                                }
                                ThemedSwitch {
                                    objectName: "agent-" + agentEntry.modelData.id
                                    checked: agentEntry.modelData.on
                                    enabled: !agentEntry.modelData.installed && sheet.phase !== "running"
                                    onToggled: sheet.setup.setAgentOn(agentEntry.modelData.id, checked)
                                }
                            }
                            Loader {
                                Layout.fillWidth: true
                                active: sheet.planRow !== null && agentEntry.modelData.planRow
                                visible: active
                                enabled: sheet.phase !== "running"
                                sourceComponent: sheet.planRow
                                onLoaded: {
                                    item.serverID = Qt.binding(() => sheet.serverID)
                                    item.agentID = Qt.binding(() => agentEntry.modelData.id)
                                }
                            }
                            SymbolLabel {
                                objectName: "agentPlan"
                                visible: sheet.planRow === null && agentEntry.modelData.planRow
                                enabled: sheet.phase !== "running"
                                title: agentEntry.modelData.planName
                                systemImage: agentEntry.modelData.planSignedIn ? "checkmark.circle.fill" : "person.crop.circle"
                                color: Env.colors.secondaryText
                            }
                        }
                    }
                }

                // ---- Checking ----
                FormSection {
                    objectName: "checkingSection"
                    visible: sheet.phase === "checking"

                    RowLayout {
                        spacing: 10

                        BusyIndicator {
                            implicitWidth: 18
                            implicitHeight: 18
                            running: parent.visible
                        }
                        Label {
                            Layout.fillWidth: true
                            text: sheet.setup ? sheet.setup.words.checking : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Env.colors.secondaryText
                        }
                    }
                }

                // ---- Failed ----
                FormSection {
                    objectName: "failedSection"
                    visible: sheet.phase === "failed"

                    ProblemLabel {
                        objectName: "setUpFailure"
                        text: sheet.setup ? sheet.setup.failure : ""
                        warning: false
                    }
                    Button {
                        objectName: "tryAgainCheck"
                        flat: true
                        contentItem: SymbolLabel {
                            title: qsTr("Try Again")
                            systemImage: "arrow.clockwise"
                            color: Env.colors.accent
                        }
                        onClicked: sheet.setup.startCheck()
                    }
                }

                // ---- Ready: what can't be fixed, or the sandbox that is off ----
                FormSection {
                    objectName: "issuesSection"
                    visible: (sheet.phase === "ready" || sheet.phase === "finished") && sheet.setup.issues.length > 0
                    header: qsTr("Set Up can't fix these")

                    Repeater {
                        model: sheet.setup ? sheet.setup.issues : []

                        RowLayout {
                            id: issueRow

                            required property var modelData

                            objectName: "issueRow"
                            Layout.fillWidth: true
                            spacing: 8

                            Symbol {
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 1
                                name: issueRow.modelData.symbol
                                size: 15
                                color: Env.colors.orange
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Label {
                                    Layout.fillWidth: true
                                    text: issueRow.modelData.text
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                }
                                TextEdit {
                                    Layout.fillWidth: true
                                    visible: text.length > 0
                                    text: issueRow.modelData.hint
                                    textFormat: TextEdit.PlainText
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    font.pixelSize: 11
                                    color: Env.colors.secondaryText
                                }
                            }
                        }
                    }
                }
                // ---- Ready: agents that won't run as root here, and the login they can run under ----
                FormSection {
                    objectName: "loginOfferSection"
                    visible: (sheet.phase === "ready" || sheet.phase === "finished") && sheet.setup.loginOffer.shown
                    header: sheet.setup ? sheet.setup.loginOffer.title : ""
                    footer: sheet.setup ? sheet.setup.loginOffer.afterwards : ""

                    Label {
                        objectName: "loginOfferExplanation"
                        Layout.fillWidth: true
                        text: sheet.setup ? sheet.setup.loginOffer.explanation : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        spacing: 12
                        Label {
                            text: qsTr("Login name")
                            textFormat: Text.PlainText
                        }
                        TextField {
                            objectName: "loginOfferName"
                            Layout.fillWidth: true
                            text: sheet.setup ? sheet.setup.loginOffer.loginName : ""
                            onTextEdited: sheet.setup.loginOffer.loginName = text
                        }
                    }
                    Label {
                        objectName: "loginOfferProblem"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: sheet.setup ? sheet.setup.loginOffer.problem : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Env.colors.red
                    }
                    SetupCommandsBlock {
                        objectName: "loginOfferCommands"
                        visible: commands.length > 0
                        commands: sheet.setup ? sheet.setup.loginOffer.commands : ""
                    }
                    RowLayout {
                        spacing: 8
                        Button {
                            objectName: "loginOfferCreate"
                            text: qsTr("Make the Login and Set It Up")
                            enabled: sheet.setup !== null && sheet.setup.loginOffer.problem.length === 0
                                     && !sheet.setup.loginOffer.creating && sheet.phase !== "running"
                            onClicked: sheet.setup.createAgentLogin()
                        }
                        WorkingSpinner {
                            visible: sheet.setup !== null && sheet.setup.loginOffer.creating
                        }
                    }
                    Label {
                        objectName: "loginOfferCreateProblem"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: sheet.setup ? sheet.setup.loginOffer.createProblem : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Env.colors.red
                    }
                }
                FormSection {
                    objectName: "sandboxWarningSection"
                    visible: sheet.phase === "ready" && sheet.setup.issues.length === 0 && sheet.setup.sandboxWarning.length > 0

                    SymbolLabel {
                        title: sheet.setup ? sheet.setup.sandboxWarning : ""
                        systemImage: "shield.slash"
                        color: Env.colors.secondaryText
                    }
                }

                // ---- Ready: the plan ----
                FormSection {
                    objectName: "planSection"
                    visible: sheet.phase === "ready" && sheet.setup.steps.length > 0
                    header: qsTr("What Vantle will do")
                    footer: sheet.setup ? sheet.setup.words.planFooter : ""

                    Repeater {
                        model: sheet.setup ? sheet.setup.steps : []

                        SetupStepRow {
                            required property var modelData

                            step: modelData
                        }
                    }
                    ProblemLabel {
                        objectName: "daemonProblem"
                        text: sheet.setup ? sheet.setup.daemonProblem : ""
                    }
                }
                // The account service is installed only by the person's choice, off by default; one found
                // stopped on the server is offered on, to start again as it was.
                FormSection {
                    objectName: "accountServiceSection"
                    visible: sheet.phase === "ready" && sheet.setup.serviceOffered
                    header: qsTr("Account service")
                    footer: sheet.setup ? sheet.setup.serviceFooter : ""

                    ThemedSwitch {
                        objectName: "installAccountService"
                        text: sheet.setup ? sheet.setup.serviceSwitchText : ""
                        checked: sheet.setup !== null && sheet.setup.installingService
                        onToggled: sheet.setup.installingService = checked
                    }
                    ThemedSwitch {
                        objectName: "accountServiceEveryAddress"
                        visible: sheet.setup !== null && sheet.setup.installingService
                        text: qsTr("Reach it without Vantle running (listen on the server's own addresses)")
                        checked: sheet.setup !== null && sheet.setup.serviceOnEveryAddress
                        onToggled: sheet.setup.serviceOnEveryAddress = checked
                    }
                }
                FormSection {
                    objectName: "terminalsWarningSection"
                    visible: sheet.phase === "ready" && sheet.setup.terminalsWarning.length > 0

                    ProblemLabel {
                        text: sheet.setup ? sheet.setup.terminalsWarning : ""
                        systemImage: "terminal"
                    }
                }
                FormSection {
                    objectName: "sudoSection"
                    visible: sheet.phase === "ready" && sheet.setup.steps.length > 0 && sheet.setup.adminSection === "password"
                    header: qsTr("Administrator password")
                    footer: sheet.setup ? sheet.setup.sudoFooter : ""

                    // Skipping is a choice of its own, kept until it is turned off.
                    ThemedSwitch {
                        objectName: "leaveAdminForLater"
                        text: qsTr("Leave the administrator steps for later")
                        checked: sheet.setup !== null && sheet.setup.leavingAdminForLater
                        onToggled: sheet.setup.leavingAdminForLater = checked
                    }
                    SymbolLabel {
                        objectName: "usingSaved"
                        visible: sheet.setup !== null && sheet.setup.usingSaved && !sheet.setup.leavingAdminForLater
                        title: qsTr("Using the saved password")
                        systemImage: "key.fill"
                        color: Env.colors.text
                    }
                    Button {
                        objectName: "useDifferentPassword"
                        visible: sheet.setup !== null && sheet.setup.usingSaved && !sheet.setup.leavingAdminForLater
                        text: qsTr("Use a Different Password")
                        onClicked: sheet.setup.useDifferentPassword()
                    }
                    Label {
                        objectName: "sudoPrompt"
                        Layout.fillWidth: true
                        visible: sheet.setup !== null && !sheet.setup.usingSaved && !sheet.setup.leavingAdminForLater
                        text: sheet.setup ? sheet.setup.sudoPrompt : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Env.colors.secondaryText
                    }
                    SetupPasswordFields {
                        visible: sheet.setup !== null && !sheet.setup.usingSaved && !sheet.setup.leavingAdminForLater
                        setup: sheet.setup
                    }
                }
                FormSection {
                    objectName: "readyHandOffSection"
                    visible: sheet.phase === "ready" && sheet.setup.steps.length > 0 && sheet.setup.adminSection === "none"
                    header: qsTr("For an administrator")
                    footer: sheet.setup ? sheet.setup.words.adminFooter : ""

                    SetupCommandsBlock {
                        commands: sheet.setup ? sheet.setup.adminCommands : ""
                    }
                }
                FormSection {
                    objectName: "passwordlessFooter"
                    visible: sheet.phase === "ready" && sheet.setup.steps.length > 0 && sheet.setup.adminSection === "passwordless"
                    footer: sheet.setup ? sheet.setup.words.passwordlessFooter : ""
                }
                FormSection {
                    objectName: "exactCommandsSection"
                    visible: sheet.phase === "ready" && sheet.setup.steps.length > 0

                    WideDisclosure {
                        objectName: "exactCommands"
                        Layout.fillWidth: true
                        title: qsTr("Exact commands")
                        expanded: sheet.setup ? sheet.setup.showingCommands : false
                        onToggled: open => sheet.setup.showingCommands = open

                        Repeater {
                            model: sheet.setup ? sheet.setup.steps : []

                            Column {
                                id: commandEntry

                                required property var modelData

                                width: parent ? parent.width : 0
                                spacing: 4

                                Label {
                                    width: parent.width
                                    text: commandEntry.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    color: Env.colors.secondaryText
                                }
                                TextEdit {
                                    width: parent.width
                                    text: commandEntry.modelData.command
                                    textFormat: TextEdit.PlainText
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.WrapAnywhere
                                    font.family: Look.fixedFontFamily
                                    font.pixelSize: 11
                                    color: Env.colors.text
                                    selectionColor: Env.colors.highlight
                                    selectedTextColor: Env.colors.highlightedText
                                }
                            }
                        }
                    }
                }
                FormSection {
                    objectName: "nothingToDoSection"
                    visible: sheet.phase === "ready" && sheet.setup.nothingToDo.length > 0

                    SymbolLabel {
                        objectName: "nothingToDo"
                        title: sheet.setup ? sheet.setup.nothingToDo : ""
                        systemImage: "checkmark.circle.fill"
                        color: Env.colors.green
                    }
                }
                // ---- Running ----
                FormSection {
                    objectName: "runningSection"
                    visible: sheet.phase === "running"
                    header: qsTr("Setting up")
                    footer: qsTr("This can take a few minutes. Keep Vantle open until it's done.")

                    Repeater {
                        model: sheet.setup ? sheet.setup.runningSteps : []

                        RowLayout {
                            required property var modelData

                            spacing: 10

                            BusyIndicator {
                                implicitWidth: 18
                                implicitHeight: 18
                                running: sheet.phase === "running"
                            }
                            Label {
                                text: parent.modelData.title
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }

                // ---- Choosing API keys ----
                FormSection {
                    objectName: "keysOffer"
                    visible: sheet.phase === "choosingKeys"
                    header: qsTr("Send API keys to this server?")
                    footer: sheet.setup ? sheet.setup.words.keysOfferFooter : ""
                }
                Repeater {
                    model: sheet.phase === "choosingKeys" ? sheet.setup.keys.providers : []

                    FormSection {
                        id: providerSection

                        required property var modelData

                        objectName: "keyProvider"
                        header: modelData.name

                        Repeater {
                            model: providerSection.modelData.keys

                            Button {
                                id: keyRow

                                required property var modelData

                                objectName: "keyRow"
                                Layout.fillWidth: true
                                flat: true
                                enabled: !sheet.setup.keys.sending
                                checkable: false
                                Accessible.checked: modelData.checked
                                onClicked: sheet.setup.keys.toggle(modelData.fingerprint)

                                contentItem: RowLayout {
                                    spacing: 10

                                    Symbol {
                                        objectName: "keyCheck"
                                        name: keyRow.modelData.checked ? "checkmark.circle.fill" : "circle"
                                        size: 16
                                        color: keyRow.modelData.checked ? Env.colors.accent : Env.colors.secondaryText
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: keyRow.modelData.label
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        text: "•••• " + keyRow.modelData.last4
                                        textFormat: Text.PlainText
                                        font.family: Look.fixedFontFamily
                                        color: Env.colors.secondaryText
                                    }
                                }
                            }
                        }
                    }
                }
                FormSection {
                    objectName: "keysProblemSection"
                    visible: sheet.phase === "choosingKeys" && sheet.setup.keys.problem.length > 0

                    ProblemLabel {
                        objectName: "keysProblem"
                        text: sheet.setup ? sheet.setup.keys.problem : ""
                        warning: false
                    }
                }

                // ---- Finished ----
                FormSection {
                    objectName: "doneSection"
                    visible: sheet.phase === "finished"
                    header: qsTr("Done")

                    Repeater {
                        model: sheet.phase === "finished" ? sheet.setup.results : []

                        SetupResultRow {
                            required property var modelData

                            result: modelData
                        }
                    }
                }
                FormSection {
                    objectName: "runLaterSection"
                    visible: sheet.phase === "finished" && sheet.setup.skippedAdmin
                    header: qsTr("Run these later")
                    footer: sheet.setup ? sheet.setup.words.runLaterFooter : ""

                    SetupCommandsBlock {
                        commands: sheet.setup ? sheet.setup.adminCommands : ""
                    }
                }
                FormSection {
                    objectName: "retryPasswordSection"
                    visible: sheet.phase === "finished" && sheet.setup.refused
                    header: qsTr("Administrator password")
                    footer: sheet.setup ? sheet.setup.retryFooter : ""

                    SetupPasswordFields {
                        setup: sheet.setup
                    }
                    Button {
                        objectName: "tryAgainRun"
                        enabled: sheet.setup !== null && sheet.setup.sudoPassword.length > 0
                        contentItem: SymbolLabel {
                            title: qsTr("Try Again")
                            systemImage: "arrow.clockwise"
                            color: parent.enabled ? Env.colors.accent : Env.colors.secondaryText
                        }
                        onClicked: sheet.setup.startRun()
                    }
                }
                FormSection {
                    objectName: "finishedHandOffSection"
                    visible: sheet.phase === "finished" && sheet.setup.adminHandOff
                    header: qsTr("For an administrator")
                    footer: sheet.setup ? sheet.setup.words.adminFooter : ""

                    SetupCommandsBlock {
                        commands: sheet.setup ? sheet.setup.adminCommands : ""
                    }
                }
                FormSection {
                    objectName: "closingSection"
                    visible: sheet.phase === "finished"
                    footer: sheet.setup ? sheet.setup.words.closingFooter : ""

                    RowLayout {
                        spacing: 8

                        Button {
                            objectName: "checkAgain"
                            contentItem: SymbolLabel {
                                title: qsTr("Check Again")
                                systemImage: "arrow.clockwise"
                                color: Env.colors.accent
                            }
                            onClicked: sheet.setup.startCheck()
                        }
                        CopyButton {
                            objectName: "copyDetails"
                            title: qsTr("Copy Details")
                            text: sheet.setup ? sheet.setup.detailsText : ""
                        }
                    }
                }

                // ---- Agents to connect ----
                FormSection {
                    objectName: "connectSection"
                    visible: sheet.phase !== "running" && sheet.phase !== "choosingKeys" && sheet.setup !== null
                             && sheet.setup.agentsToConnect.length > 0
                    header: qsTr("Connect")
                    footer: sheet.setup ? sheet.setup.words.connectFooter : ""

                    Loader {
                        Layout.fillWidth: true
                        active: sheet.connectCards !== null
                        visible: active
                        sourceComponent: sheet.connectCards
                        onLoaded: {
                            item.serverID = Qt.binding(() => sheet.serverID)
                            item.agentIDs = Qt.binding(() => sheet.setup ? sheet.setup.agentsToConnect.map(agent => agent.id) : [])
                        }
                    }

                    Repeater {
                        model: sheet.setup && sheet.connectCards === null ? sheet.setup.agentsToConnect : []

                        SymbolLabel {
                            required property var modelData

                            objectName: "connectAgent"
                            title: modelData.name
                            systemImage: "key"
                            color: Env.colors.text
                        }
                    }
                }
            }
        }

        // ---- The sheet's buttons ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8

            Button {
                objectName: "cancelButton"
                text: sheet.phase === "choosingKeys" ? qsTr("Don't Send Any") : (sheet.setup ? sheet.setup.cancelTitle : qsTr("Cancel"))
                enabled: sheet.phase === "choosingKeys" ? !sheet.setup.keys.sending : sheet.phase !== "running"
                onClicked: sheet.phase === "choosingKeys" ? sheet.setup.dontSendAny() : sheet.close()
            }
            BusyIndicator {
                implicitWidth: 18
                implicitHeight: 18
                running: sheet.setup !== null && sheet.setup.keys.sending
                visible: running
            }
            Item {
                Layout.fillWidth: true
            }
            ThemedPrimaryButton {
                objectName: "confirmButton"
                visible: sheet.phase === "choosingKeys" || (sheet.setup !== null && sheet.setup.canSetUp)
                text: sheet.phase === "choosingKeys" ? qsTr("Continue") : qsTr("Set Up")
                enabled: sheet.phase === "choosingKeys" ? !sheet.setup.keys.sending : true
                isDefault: true
                onClicked: sheet.phase === "choosingKeys" ? sheet.setup.startSendingKeys() : sheet.setup.startSetUp()
            }

            Shortcut {
                sequences: [StandardKey.Cancel]
                enabled: sheet.phase !== "running" && sheet.phase !== "choosingKeys"
                onActivated: sheet.close()
            }
        }

        // ---- Replacing the daemon while chats work ----
        AppDialog {
            objectName: "updateQuestion"
            visible: sheet.setup !== null && sheet.setup.updateQuestion
            title: sheet.setup ? sheet.setup.updateQuestionTitle : ""
            contentWidth: 380
            standardButtons: Dialog.Cancel
            onClosed: if (sheet.setup !== null && sheet.setup.updateQuestion) sheet.setup.cancelUpdate()

            contentItem: ColumnLayout {
                Label {
                    Layout.fillWidth: true
                    text: sheet.setup ? sheet.setup.updateQuestionMessage : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "updateNow"
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Update Now")
                    onClicked: sheet.setup.updateNow()
                }
            }
        }
    }
}
