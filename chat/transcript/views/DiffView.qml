import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// One file change of a tool call: a header with the file's name and folder, a "new file" badge
// and the counts of added and removed lines, then the lines of the difference coloured by kind,
// unchanged stretches folded behind rows that open on a click, long lines scrolling sideways.
// At most 400 rows are laid out; a longer diff offers the whole new text instead.
Column {
    id: view

    // A ToolCallItem::Diff.
    property var diff
    property string findLeaf
    property var marks: null
    readonly property alias diffData: diffData

    spacing: 4

    DiffData {
        id: diffData

        diff: view.diff
    }

    Item {
        id: header

        width: view.width
        implicitHeight: Math.max(nameLabel.implicitHeight, 16)
        readonly property int fontSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize

        Row {
            id: leading

            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Symbol {
                objectName: "diffSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: diffData.isNew ? "doc.badge.plus" : "doc.text"
                size: header.fontSize + 2
                color: Env.colors.secondaryText
            }

            HighlightedLabel {
                id: nameLabel

                objectName: "diffFileName"
                anchors.verticalCenter: parent.verticalCenter
                plainText: diffData.fileName
                marks: view.marks
                leaf: view.findLeaf
                wrapMode: Text.NoWrap
                font.family: Look.fixedFontFamily
                font.pixelSize: header.fontSize
                font.weight: Font.Medium
            }

            Label {
                objectName: "diffFolder"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, header.width - nameLabel.width - counts.width - badge.width - 60))
                text: diffData.folder
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                font.family: Look.fixedFontFamily
                font.pixelSize: header.fontSize
                color: Env.colors.secondaryText
            }

            Label {
                id: badge

                objectName: "diffNewBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: diffData.isNew
                text: qsTr("new file")
                font.pixelSize: Look.scaledFont("caption2", Env.chatTextScale).pixelSize
                font.weight: Font.Medium
                color: Env.colors.text
                leftPadding: 5
                rightPadding: 5
                topPadding: 1
                bottomPadding: 1
                background: Rectangle {
                    radius: height / 2
                    color: Env.colors.faded(Env.colors.green, 0.15)
                }
            }
        }

        Row {
            id: counts

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            visible: diffData.ready

            Label {
                objectName: "diffAdded"
                text: "+" + diffData.added
                font.family: Look.fixedFontFamily
                font.pixelSize: header.fontSize
                color: Env.colors.green
            }

            Label {
                objectName: "diffRemoved"
                visible: diffData.removed > 0
                text: "\u2212" + diffData.removed
                font.family: Look.fixedFontFamily
                font.pixelSize: header.fontSize
                color: Env.colors.red
            }
        }
    }

    BusyIndicator {
        objectName: "diffProgress"
        visible: !diffData.ready
        running: visible
        implicitWidth: 16
        implicitHeight: 16
    }

    Rectangle {
        id: body

        objectName: "diffBody"
        visible: diffData.ready
        width: view.width
        height: lines.height + 8
        color: Env.colors.card
        radius: 8
        clip: true

        Flickable {
            id: lines

            y: 4
            width: parent.width
            height: column.height + (bar.visible ? bar.height : 0)
            contentWidth: Math.max(width, column.widest)
            contentHeight: column.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentWidth > width

            ScrollBar.horizontal: ScrollBar {
                id: bar

                visible: lines.contentWidth > lines.width
                policy: visible ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Column {
                id: column

                property real widest: 0

                width: lines.contentWidth

                Repeater {
                    id: segments

                    model: diffData.model

                    delegate: Loader {
                        required property var modelData
                        required property int index

                        width: column.width
                        sourceComponent: modelData.kind === "fold" ? foldRow : lineRun
                        onItemChanged: if (item) item.entry = modelData
                        onModelDataChanged: if (item) item.entry = modelData
                    }
                }
            }
        }
    }

    ShowAllButton {
        objectName: "diffShowAll"
        visible: diffData.showAllLines >= 0
        lines: Math.max(0, diffData.showAllLines)
        title: diffData.fileName
        capsule: false
        full: function() { return diffData.newText }
    }

    Component {
        id: lineRun

        TextEdit {
            id: edit

            property var entry: ({})
            readonly property real lineHeight: document.lineCount > 0
                                               ? (contentHeight - 2 * document.margin) / document.lineCount : 0

            objectName: "diffLines"
            readOnly: true
            selectByMouse: Env.transcriptSelectable
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.NoWrap
            font.family: Look.fixedFontFamily
            font.pixelSize: Math.round(11.5 * Env.chatTextScale)
            color: Env.colors.text
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
            onImplicitWidthChanged: column.widest = Math.max(column.widest, implicitWidth)

            Repeater {
                model: document.lineKinds

                delegate: Rectangle {
                    required property string modelData
                    required property int index

                    z: -1
                    y: document.margin + index * edit.lineHeight
                    width: edit.width
                    height: edit.lineHeight
                    color: modelData === "removed" ? Env.colors.faded(Env.colors.red, 0.13)
                         : modelData === "added" ? Env.colors.faded(Env.colors.green, 0.13) : "transparent"
                }
            }

            DiffLinesDocument {
                id: document

                document: edit.textDocument
                segment: edit.entry.segment
                numbered: diffData.numbered
                numberDigits: diffData.numberDigits
                leaf: view.findLeaf
                font: edit.font
                textColor: Env.colors.text
                numberColor: Env.colors.tertiaryText
                signColor: Env.colors.secondaryText
                red: Env.colors.red
                green: Env.colors.green
            }

            FindHighlighter {
                document: edit.textDocument
                marks: view.marks
                segments: document.findSegments
                matchColor: Env.colors.findMatch
                currentColor: Env.colors.findCurrent
            }
        }
    }

    Component {
        id: foldRow

        AbstractButton {
            id: fold

            property var entry: ({})

            objectName: "diffFold"
            padding: 0
            implicitHeight: foldLabel.implicitHeight + 6
            onClicked: diffData.open(entry.row)

            ToolTip.visible: hovered
            ToolTip.text: qsTr("Show these lines")
            ToolTip.delay: 600

            background: Rectangle {
                color: Env.colors.faded(Env.colors.text, 0.04)
            }

            contentItem: Item {
                SymbolLabel {
                    id: foldLabel

                    objectName: "diffFoldLabel"
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    title: fold.entry.label || ""
                    systemImage: "arrow.up.and.down"
                    symbolSize: 9
                    color: Env.colors.secondaryText
                    font.pixelSize: Look.scaledFont("caption2", Env.chatTextScale).pixelSize
                }
            }
        }
    }
}
