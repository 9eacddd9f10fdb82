import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Composer
import Vantle.Controls
import Vantle.ChatWindow
import Vantle.Schedules
import Vantle.ServerSetup

// What stands under the transcript: the archived bar for an archived chat, else the composer with
// the chat's controls row (permissions, goal, repeat, model, effort, key, context), the note line
// under it and, for a draft that still needs something, the banner above it.
// While AI is off on the chat's server, the AI-off bar stands in for the composer.
Item {
    id: chatBottom

    required property ChatViewModel viewModel

    // The composer stands 8 points below the transcript and 10 above the window's edge.
    readonly property bool composing: loader.sourceComponent === composer
    implicitHeight: loader.item ? loader.item.implicitHeight + (composing ? 18 : 0) : 0

    Loader {
        id: loader

        y: chatBottom.composing ? 8 : 0
        width: chatBottom.width
        sourceComponent: chatBottom.viewModel.bottomBar === "archived" ? archived
                       : chatBottom.viewModel.bottomBar === "aiOff" ? aiOff
                       : chatBottom.viewModel.bottomBar === "composer" && chatBottom.viewModel.composer ? composer : null
    }

    Component {
        id: composer

        ComposerBarView {
            id: composerView

            objectName: "composer"
            width: chatBottom.width
            bar: chatBottom.viewModel.composer
            banner: chatBottom.viewModel.controls ? banners : null
            controls: chatBottom.viewModel.controls ? controlsRow : null

            Component {
                id: banners

                ColumnLayout {
                    spacing: 6

                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: draftBanner
                        visible: item !== null && item.implicitHeight > 0
                    }
                    Loader {
                        Layout.fillWidth: true
                        active: chatBottom.viewModel.repeatBanner !== null
                        visible: active && item !== null && item.implicitHeight > 0
                        sourceComponent: RepeatBannerView {
                            model: chatBottom.viewModel.repeatBanner
                        }
                    }
                }
            }

            Component {
                id: draftBanner

                DraftRequirementBanner {
                    id: bannerView

                    draft: chatBottom.viewModel.controls.draft

                    // "Set Up…": the server's Set Up sheet for the draft's agent; once it has
                    // gone, by any means, the draft is filled from the server again.
                    Connections {
                        target: bannerView.draft

                        function onSetUpRequested(agent) {
                            setUpSheet.agent = agent
                            setUpSheet.open()
                        }
                    }

                    SheetPopup {
                        id: setUpSheet

                        property string agent

                        objectName: "draftSetUpSheet"
                        closePolicy: setUpContent.item && !setUpContent.item.closable ? Popup.NoAutoClose : Popup.CloseOnEscape
                        onClosed: if (bannerView.draft) bannerView.draft.setUpDismissed()

                        contentItem: Loader {
                            id: setUpContent

                            active: setUpSheet.visible
                            sourceComponent: SetupServerView {
                                serverID: chatBottom.viewModel.serverID
                                chosen: setUpSheet.agent.length > 0 ? [setUpSheet.agent] : ["claude"]
                                onDismiss: setUpSheet.close()
                            }
                        }
                    }
                }
            }

            Component {
                id: controlsRow

                ColumnLayout {
                    spacing: 6

                    ControlsRow {
                        Layout.fillWidth: true
                        controls: chatBottom.viewModel.controls
                        goalHost: composerView.bar
                        repeatControl: repeatToggle
                    }
                    ChoiceNoteLine {
                        Layout.fillWidth: true
                        note: chatBottom.viewModel.controls.note
                    }
                }
            }

            Component {
                id: repeatToggle

                RepeatToggle {
                    objectName: "repeatToggle"
                    bar: composerView.bar
                }
            }
        }
    }

    Component {
        id: aiOff

        AIOffBar {
            width: chatBottom.width
            model: AIOffBarModel {
                app: chatBottom.viewModel.app
                serverId: chatBottom.viewModel.serverID
            }
        }
    }

    Component {
        id: archived

        ArchivedBar {
            width: chatBottom.width
            viewModel: chatBottom.viewModel
        }
    }

    // Asked for by the permissions control before the chat runs with full access; dismissing it
    // changes nothing.
    Loader {
        active: chatBottom.viewModel.confirmingFullAccess
        sourceComponent: AppDialog {
            objectName: "fullAccessConfirmation"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            visible: true
            title: qsTr("Give the agent full access?")
            onClosed: chatBottom.viewModel.confirmingFullAccess = false

            contentItem: Label {
                text: qsTr("The agent will run commands and change files on this server without asking.")
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "cancelFullAccess"
                    text: qsTr("Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
                Button {
                    objectName: "giveFullAccess"
                    text: qsTr("Full Access")
                    palette.buttonText: "#e5484d"
                    DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                    onClicked: {
                        chatBottom.viewModel.giveFullAccess()
                        chatBottom.viewModel.confirmingFullAccess = false
                    }
                }
            }
        }
    }
}
