import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// An approval request of the agent. Open: what the agent wants to do and one button per answer it
// offers (the first approving answer also on Ctrl+Y, the first other one on Ctrl+Alt+N). Answered
// or closed: a one-line outcome that unfolds to show the request again. The card changes state only
// when the chat model records the daemon's outcome.
Item {
    id: card

    property var item
    property var marks: null
    property TranscriptContext context
    property bool expanded: false
    readonly property bool open: approval.state === "open"
    readonly property bool findInTitle: TranscriptRules.matchIn(marks, "title")

    // The request's id: a card handed another request (the list hands its rows on) unfolds only
    // as that request's own.
    property string itemId

    onFindInTitleChanged: if (findInTitle) expanded = true
    onItemIdChanged: expanded = findInTitle
    Component.onCompleted: if (findInTitle) expanded = true

    implicitHeight: open ? openCard.implicitHeight : outcomeColumn.implicitHeight

    ApprovalCardState {
        id: approval

        item: card.item
        context: card.context
    }

    // The open card is made only while the request is open: a long chat holds many answered ones.
    Loader {
        id: openCard

        width: parent.width
        active: card.open
        visible: active
        sourceComponent: Rectangle {
            objectName: "approvalOpen"
            implicitHeight: openColumn.implicitHeight + 24
            height: implicitHeight
            radius: 12
            color: Env.colors.faded(Env.colors.orange, 0.1)
            border.width: 1
            border.color: Env.colors.faded(Env.colors.orange, 0.5)

            Column {
                id: openColumn

                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10

                SymbolLabel {
                    objectName: "approvalHeader"
                    title: qsTr("Approval needed")
                    systemImage: "hand.raised.fill"
                    color: Env.colors.orange
                    font.pixelSize: Look.scaledFont("headline", Env.chatTextScale).pixelSize
                    font.weight: Font.DemiBold
                }

                TranscriptText {
                    objectName: "approvalDetail"
                    width: parent.width
                    visible: approval.hasDetail
                    text: approval.detail
                    marks: card.marks
                    leaf: "detail"
                    font.pixelSize: Math.round(DisplaySizes.systemFontSize * Env.chatTextScale)
                }

                Rectangle {
                    width: parent.width
                    height: titleText.implicitHeight + 16
                    radius: 8
                    color: Env.colors.card

                    TranscriptText {
                        id: titleText

                        objectName: "approvalTitle"
                        x: 8
                        y: 8
                        width: parent.width - 16
                        text: approval.titleShown
                        marks: card.marks
                        leaf: "title"
                        font.family: Look.fixedFontFamily
                        font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                    }
                }

                ShowAllButton {
                    objectName: "approvalShowAll"
                    visible: approval.titleHiddenLines > 0
                    lines: approval.titleTotalLines
                    title: qsTr("Command")
                    capsule: false
                    full: function() { return approval.title }
                }

                Row {
                    id: answers

                    objectName: "approvalButtons"
                    anchors.right: parent.right
                    spacing: 8
                    enabled: !approval.answering

                    Repeater {
                        model: approval.buttons

                        delegate: Loader {
                            required property var modelData
                            required property int index

                            sourceComponent: modelData.role === "primary" ? primaryButton : plainButton
                            onLoaded: item.option = modelData
                        }
                    }
                }

                SymbolLabel {
                    objectName: "signingCaption"
                    width: parent.width
                    wraps: true
                    visible: approval.signs
                    title: approval.signingCaption
                    systemImage: "lock.shield"
                    color: Env.colors.secondaryText
                    font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                }
            }
        }
    }

    Column {
        id: outcomeColumn

        visible: !card.open
        width: parent.width
        spacing: 6

        AbstractButton {
            id: outcome

            objectName: "approvalOutcome"
            width: parent.width
            padding: 0
            implicitHeight: outcomeRow.implicitHeight
            onClicked: card.expanded = !card.expanded

            contentItem: Item {
                id: outcomeRow

                implicitHeight: outcomeText.implicitHeight

                Symbol {
                    id: outcomeSymbol

                    objectName: "outcomeSymbol"
                    anchors.verticalCenter: parent.verticalCenter
                    name: approval.state === "closed" ? "clock.badge.xmark"
                        : approval.approved ? "checkmark.shield" : "xmark.shield"
                    size: outcomeText.font.pixelSize + 2
                    color: approval.state === "closed" ? Env.colors.secondaryText
                         : approval.approved ? Env.colors.green : Env.colors.red
                }

                Label {
                    id: outcomeText

                    objectName: "outcomeText"
                    x: outcomeSymbol.width + 8
                    width: parent.width - x - chevron.width - 4
                    text: approval.state === "closed" ? approval.closedText : approval.outcome
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                    color: Env.colors.secondaryText
                }

                Symbol {
                    id: chevron

                    objectName: "outcomeChevron"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    size: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                    color: Env.colors.tertiaryText
                    rotation: card.expanded ? 90 : 0

                    Behavior on rotation {
                        NumberAnimation { duration: Look.disclosureMilliseconds; easing.type: Easing.OutCubic }
                    }
                }
            }
        }

        // The request again, made when the outcome is unfolded.
        Loader {
            width: parent.width
            active: card.expanded
            visible: active
            sourceComponent: TranscriptText {
                objectName: "outcomeTitle"
                text: approval.title
                marks: card.marks
                leaf: "title"
                font.family: Look.fixedFontFamily
                font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                color: Env.colors.secondaryText
            }
        }
    }

    Component {
        id: primaryButton

        ThemedPrimaryButton {
            id: primary

            property var option: ({})

            objectName: "option-" + (option.id || "")
            text: option.name || ""
            isDefault: false
            hoverEnabled: true
            ToolTip.visible: hovered && (option.help || "").length > 0
            ToolTip.text: option.help || ""
            ToolTip.delay: 600
            onClicked: approval.respond(option.id)

            Shortcut {
                sequence: primary.option.shortcut || ""
                enabled: card.open && !approval.answering && (primary.option.shortcut || "").length > 0
                onActivated: approval.respond(primary.option.id)
            }
        }
    }

    Component {
        id: plainButton

        Button {
            id: plain

            property var option: ({})

            objectName: "option-" + (option.id || "")
            text: option.name || ""
            hoverEnabled: true
            ToolTip.visible: hovered && (option.help || "").length > 0
            ToolTip.text: option.help || ""
            ToolTip.delay: 600
            onClicked: approval.respond(option.id)

            contentItem: Label {
                text: plain.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: plain.font
                color: plain.palette.buttonText
            }

            Shortcut {
                sequence: plain.option.shortcut || ""
                enabled: card.open && !approval.answering && (plain.option.shortcut || "").length > 0
                onActivated: approval.respond(plain.option.id)
            }
        }
    }
}
