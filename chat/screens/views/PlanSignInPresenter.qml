import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions
import Vantle.Terminal

// Presents the plan sign-ins raised inside a window or sheet: one sheet at a time over the window,
// replaced by a newer request. The device-code sign-in shows the page, the code with its countdown
// and the outcome; a plan that signs in in a terminal shows the agent's own sign-in program live,
// with the link to open, the code to paste, the outcome and the offer to move chats to the plan.
Item {
    id: presenter

    // The host's own, unless one is given.
    property PlanSignInAction action: host.action

    // The Chat Settings sheet's plan button.
    function serve(settings) { host.serve(settings) }
    // Signs the server's agent in with its plan; `onSignedIn` runs once it has.
    function request(serverId, agentId, onSignedIn) { host.request(serverId, agentId, onSignedIn) }

    PlanSignInHost {
        id: host
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state !== Qt.ApplicationActive || !presenter.action)
                return
            if (presenter.action.flow)
                presenter.action.flow.becameActive()
            else if (presenter.action.terminalFlow)
                presenter.action.terminalFlow.becameActive()
        }
    }

    Popup {
        id: sheet

        objectName: "planSignInSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: loader.item ? loader.item.implicitWidth : 0
        height: loader.item ? loader.item.implicitHeight : 0
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        readonly property bool wanted: presenter.action !== null && presenter.action.showing
        onWantedChanged: wanted ? open() : close()
        onClosed: {
            if (!presenter.action || !presenter.action.showing)
                return
            if (presenter.action.flow)
                presenter.action.flow.close()
            else if (presenter.action.terminalFlow)
                presenter.action.terminalFlow.close()
            else
                presenter.action.dismiss()
        }

        background: Rectangle {
            radius: 10
            color: Env.colors.windowBackground
            border.width: 0.5
            border.color: Env.colors.separator
        }

        contentItem: Loader {
            id: loader

            sourceComponent: !presenter.action || !presenter.action.showing ? null
                           : presenter.action.flow ? deviceCode
                           : presenter.action.terminalFlow ? terminalSignIn : null
        }
    }

    Component {
        id: deviceCode

        SheetChrome {
            id: chrome

            readonly property DeviceCodeSignIn flow: presenter.action.flow

            title: flow.title
            sheetWidth: 480
            minimumHeight: 460
            fillsHeight: true

            ColumnLayout {
                spacing: 0

                // The countdown reads the clock once a second.
                Timer {
                    interval: 1000
                    repeat: true
                    running: chrome.flow.phase === "waiting"
                    onTriggered: chrome.flow.tick()
                }

                ThemedForm {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Item { Layout.preferredHeight: 2 }

                    FormSection {
                        visible: chrome.flow.phase === "starting"

                        RowLayout {
                            spacing: 10
                            BusyIndicator {
                                implicitWidth: 16
                                implicitHeight: 16
                                running: parent.visible
                            }
                            Label {
                                objectName: "startingText"
                                Layout.fillWidth: true
                                text: chrome.flow.startingText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Env.colors.secondaryText
                            }
                        }
                    }

                    FormSection {
                        visible: chrome.flow.phase === "waiting"
                        header: qsTr("1. Open this page")

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            TextEdit {
                                objectName: "pageAddress"
                                Layout.fillWidth: true
                                readOnly: true
                                selectByMouse: true
                                text: chrome.flow.url
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.WrapAnywhere
                                font.family: Look.fixedFontFamily
                                font.pixelSize: 12
                                color: Env.colors.text
                            }
                            ThemedPrimaryButton {
                                objectName: "openPage"
                                text: qsTr("Open")
                                onClicked: host.openPage(chrome.flow.url)
                            }
                            CopyButton {
                                title: qsTr("Copy Link")
                                text: chrome.flow.url
                            }
                        }
                    }

                    FormSection {
                        visible: chrome.flow.phase === "waiting"
                        header: qsTr("2. Enter this code")

                        RowLayout {
                            Layout.fillWidth: true
                            TextEdit {
                                objectName: "code"
                                readOnly: true
                                selectByMouse: true
                                text: chrome.flow.code
                                textFormat: TextEdit.PlainText
                                font.family: Look.fixedFontFamily
                                font.pixelSize: 30
                                font.weight: Font.DemiBold
                                color: Env.colors.text
                                Accessible.name: chrome.flow.codeAccessibleName
                            }
                            Item { Layout.fillWidth: true }
                            CopyButton {
                                title: qsTr("Copy")
                                text: chrome.flow.code
                            }
                        }
                        Label {
                            objectName: "expiry"
                            text: chrome.flow.expiryText
                            font.pixelSize: 11
                            font.family: Look.fixedFontFamily
                            color: chrome.flow.expired ? Env.colors.orange : Env.colors.secondaryText
                        }
                    }

                    FormSection {
                        visible: chrome.flow.phase === "waiting"

                        RowLayout {
                            spacing: 10
                            BusyIndicator {
                                implicitWidth: 16
                                implicitHeight: 16
                                running: parent.visible
                            }
                            Label {
                                text: qsTr("Waiting for you to approve…")
                                color: Env.colors.secondaryText
                            }
                        }
                    }

                    FormSection {
                        visible: chrome.flow.phase === "signedIn"

                        SymbolLabel {
                            objectName: "signedIn"
                            systemImage: "checkmark.seal.fill"
                            title: chrome.flow.signedInText
                            color: Env.colors.green
                        }
                    }

                    FormSection {
                        visible: chrome.flow.phase === "failed"

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Symbol {
                                Layout.alignment: Qt.AlignTop
                                name: "exclamationmark.triangle.fill"
                                size: 13
                                color: Env.colors.orange
                            }
                            Label {
                                objectName: "failure"
                                Layout.fillWidth: true
                                text: chrome.flow.failure
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Env.colors.orange
                            }
                        }
                        Button {
                            id: tryAgain

                            objectName: "tryAgain"
                            onClicked: chrome.flow.tryAgain()
                            contentItem: SymbolLabel {
                                title: qsTr("Try Again")
                                systemImage: "arrow.clockwise"
                                color: tryAgain.palette.buttonText
                            }
                        }
                    }

                    Label {
                        objectName: "footer"
                        Layout.fillWidth: true
                        Layout.leftMargin: 24
                        Layout.rightMargin: 24
                        text: chrome.flow.footer
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Env.colors.secondaryText
                    }
                }

                SheetButtons {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    cancelTitle: chrome.flow.closeTitle
                    onCancelled: chrome.flow.close()
                }
            }
        }
    }

    Component {
        id: terminalSignIn

        SheetChrome {
            id: termChrome

            readonly property TerminalSignIn flow: presenter.action.terminalFlow
            readonly property PlanChatsSwitch chats: presenter.action.chatsSwitch

            title: flow.title
            sheetWidth: 640
            minimumHeight: 540
            fillsHeight: true

            ColumnLayout {
                spacing: 0

                // Starting: a spinner and what is going on, in the middle of the sheet.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: termChrome.flow.phase === "starting"
                    spacing: 12

                    Item { Layout.fillHeight: true }
                    BusyIndicator {
                        Layout.alignment: Qt.AlignHCenter
                        running: parent.visible
                    }
                    Label {
                        objectName: "terminalStartingText"
                        Layout.alignment: Qt.AlignHCenter
                        text: termChrome.flow.startingText
                        textFormat: Text.PlainText
                        color: Env.colors.secondaryText
                    }
                    Item { Layout.fillHeight: true }
                }

                // Running: the instructions and buttons, the terminal, the status.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: termChrome.flow.phase === "running"
                    spacing: 0

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.margins: 16
                        spacing: 10

                        Label {
                            Layout.fillWidth: true
                            text: termChrome.flow.instructions
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                        }
                        RowLayout {
                            spacing: 10
                            ThemedPrimaryButton {
                                objectName: "openSignInPage"
                                text: qsTr("Open Sign-In Page")
                                enabled: termChrome.flow.canOpenPage
                                onClicked: host.openPage(termChrome.flow.signInLink.toString())
                            }
                            CapsuleButton {
                                objectName: "pasteCode"
                                title: qsTr("Paste")
                                onClicked: host.pasteInto(termChrome.flow)
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Symbol {
                                Layout.alignment: Qt.AlignTop
                                visible: termChrome.flow.hasCodeProblem
                                name: "exclamationmark.triangle.fill"
                                size: 13
                                color: Env.colors.orange
                            }
                            Label {
                                objectName: "codeNote"
                                Layout.fillWidth: true
                                text: termChrome.flow.codeNote
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: termChrome.flow.hasCodeProblem ? 13 : 11
                                color: termChrome.flow.hasCodeProblem ? Env.colors.orange : Env.colors.secondaryText
                            }
                        }
                    }

                    Loader {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 220
                        active: termChrome.flow.terminal !== null
                        sourceComponent: TerminalHost {
                            objectName: "signInTerminal"
                            model: termChrome.flow.terminal
                            fontSize: host.terminalFontSize
                            remembersSize: false
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.margins: 16
                        spacing: 6

                        RowLayout {
                            spacing: 8
                            BusyIndicator {
                                implicitWidth: 14
                                implicitHeight: 14
                                running: parent.visible
                            }
                            Label {
                                objectName: "terminalStatus"
                                text: termChrome.flow.status
                                textFormat: Text.PlainText
                                color: Env.colors.secondaryText
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: termChrome.flow.explanation
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            color: Env.colors.secondaryText
                        }
                    }
                }

                // Failed or signed in: a form.
                ThemedForm {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: termChrome.flow.phase === "failed" || termChrome.flow.phase === "signedIn"

                    Item { Layout.preferredHeight: 2 }

                    FormSection {
                        visible: termChrome.flow.phase === "failed"
                        footer: termChrome.flow.explanation

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Symbol {
                                Layout.alignment: Qt.AlignTop
                                name: "exclamationmark.triangle.fill"
                                size: 13
                                color: Env.colors.orange
                            }
                            Label {
                                objectName: "terminalFailure"
                                Layout.fillWidth: true
                                text: termChrome.flow.failure
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Env.colors.orange
                            }
                        }
                        // The program's own last words, as its terminal showed them.
                        TextEdit {
                            objectName: "terminalEndedOutput"
                            Layout.fillWidth: true
                            visible: termChrome.flow.endedOutput.length > 0
                            text: termChrome.flow.endedOutput
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            font.family: Look.fixedFontFamily
                            font.pixelSize: 12
                            color: Env.colors.secondaryText
                        }
                        Button {
                            id: termTryAgain

                            objectName: "terminalTryAgain"
                            onClicked: termChrome.flow.tryAgain()
                            contentItem: SymbolLabel {
                                title: qsTr("Try Again")
                                systemImage: "arrow.clockwise"
                                color: termTryAgain.palette.buttonText
                            }
                        }
                    }

                    FormSection {
                        visible: termChrome.flow.phase === "signedIn"

                        SymbolLabel {
                            objectName: "terminalSignedIn"
                            systemImage: "checkmark.seal.fill"
                            title: termChrome.flow.signedInText
                            color: Env.colors.green
                        }
                    }

                    FormSection {
                        objectName: "chatsOffer"
                        visible: termChrome.flow.phase === "signedIn" && termChrome.chats !== null
                        footer: termChrome.chats && termChrome.chats.outcome.length === 0 ? termChrome.chats.footer : ""

                        Label {
                            objectName: "chatsQuestion"
                            Layout.fillWidth: true
                            text: !termChrome.chats ? ""
                                : termChrome.chats.outcome.length > 0 ? termChrome.chats.outcome : termChrome.chats.question
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                        }
                        RowLayout {
                            visible: termChrome.chats !== null && termChrome.chats.outcome.length === 0
                            spacing: 12
                            ThemedPrimaryButton {
                                objectName: "switchChats"
                                text: termChrome.chats ? termChrome.chats.switchTitle : ""
                                enabled: termChrome.chats !== null && !termChrome.chats.working
                                onClicked: termChrome.chats.startSwitch()
                            }
                            Button {
                                objectName: "notNow"
                                flat: true
                                text: qsTr("Not Now")
                                enabled: termChrome.chats !== null && !termChrome.chats.working
                                onClicked: termChrome.chats.notNow()
                            }
                        }
                    }
                }

                SheetButtons {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    cancelTitle: termChrome.flow.closeTitle
                    onCancelled: termChrome.flow.close()
                }
            }
        }
    }
}
