import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript
import Vantle.Documents
import Vantle.Files

// A server's file shown as a document: waiting while it comes, the error screen with Try Again,
// the can't-show screen, or its content (rendered Markdown, highlighted code, a zoomable picture
// or SVG, a PDF). It keeps itself current while shown.
Rectangle {
    id: view

    property alias itemID: document.itemID
    readonly property alias document: document
    // The menu's zoom commands while something here zooms: Markdown and code step the shared text
    // zoom; a picture, an SVG picture or a PDF zooms its view and also fits.
    readonly property var documentZoom: document.zooms === "text" ? ({
        zoomIn: function() { document.zoomIn() },
        zoomOut: function() { document.zoomOut() },
        actualSize: function() { document.actualSize() }
    }) : document.zooms === "view" ? ({
        zoomIn: function() { document.zoomIn() },
        zoomOut: function() { document.zoomOut() },
        actualSize: function() { document.actualSize() },
        fit: function() { document.fit() }
    }) : null

    objectName: "documentView"
    color: Env.colors.windowBackground

    DocumentViewModel {
        id: document

        objectName: "documentModel"
    }

    // Above a copy read as administrator.
    Rectangle {
        id: adminNote

        objectName: "openedAsAdminNote"
        width: parent.width
        height: visible ? adminLabel.implicitHeight + 10 : 0
        visible: document.openedAsAdmin
        color: Env.colors.windowBackground

        SymbolLabel {
            id: adminLabel

            anchors.centerIn: parent
            title: qsTr("Opened as administrator")
            systemImage: "lock.shield"
            color: Env.colors.secondaryText
            font.pixelSize: 11
        }
    }

    Loader {
        id: content

        objectName: "documentContent"
        anchors.fill: parent
        anchors.topMargin: adminNote.height
        sourceComponent: !document.exists ? closed
                         : document.phase === "waiting" ? waiting
                         : document.phase === "problem" ? problem
                         : document.shown === "markdown" ? markdown
                         : document.shown === "text" ? code
                         : document.shown === "image" ? picture
                         : document.shown === "svg" ? svg
                         : document.shown === "pdf" ? pdf
                         : cantShow
    }

    // Zoom In also answers Ctrl+=, next to the menu's Ctrl++.
    Shortcut {
        sequences: ["Ctrl+="]
        enabled: view.visible && view.documentZoom !== null
        onActivated: document.zoomIn()
    }

    // The administrator password sheet, while sudo needs one to read the file.
    AdminSheets {
        model: document.adminSheet
    }

    // A link another application opens (mail, phone) is handed over only once the person agrees.
    Dialog {
        id: confirmLink

        objectName: "documentConfirmLink"
        anchors.centerIn: parent
        width: Math.min(420, view.width - 48)
        modal: true
        visible: document.confirmLink.length > 0
        title: qsTr("Open in %1?").arg(document.confirmApp)
        standardButtons: Dialog.Open | Dialog.Cancel
        onAccepted: document.confirmOpen()
        onRejected: document.cancelConfirm()

        Label {
            objectName: "documentConfirmAddress"
            width: confirmLink.availableWidth
            text: document.confirmLink
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
        }
    }

    // A pinch on Markdown or code moves the shared text zoom freely.
    component TextPinch: PinchHandler {
        // The gesture's scale since it began, while it lasts.
        readonly property real pinchScale: active ? activeScale : 1

        target: null
        onPinchScaleChanged: {
            if (active)
                document.pinchText(pinchScale)
        }
        onActiveChanged: {
            if (!active)
                document.endPinchText()
        }
    }

    Component {
        id: closed

        Item {
            ContentUnavailable {
                objectName: "documentClosed"
                anchors.centerIn: parent
                title: qsTr("This page was closed")
                systemImage: "doc"
            }
        }
    }

    Component {
        id: waiting

        Item {
            BusyIndicator {
                objectName: "documentWaiting"
                anchors.centerIn: parent
                running: true
            }
        }
    }

    Component {
        id: problem

        Item {
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 420)
                spacing: 12

                ContentUnavailable {
                    objectName: "documentProblem"
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: document.problemTitle
                    systemImage: "exclamationmark.triangle"
                    description: document.problemText
                    maximumTextWidth: parent.width
                }
                Button {
                    objectName: "openAsAdmin"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: document.canOpenAsAdmin
                    text: qsTr("Open as Administrator…")
                    onClicked: document.openAsAdmin()
                }
                Button {
                    objectName: "tryAgain"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Try Again")
                    onClicked: document.retry()
                }
            }
        }
    }

    Component {
        id: cantShow

        Item {
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 420)
                spacing: 12

                ContentUnavailable {
                    objectName: "documentCantShow"
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: qsTr("Vantle can't show this here")
                    systemImage: document.fileSymbol
                    description: document.cantShowDescription
                    maximumTextWidth: parent.width
                }
                Button {
                    objectName: "showInFiles"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: document.canShowInFiles
                    text: qsTr("Show in Files")
                    icon.name: "folder"
                    onClicked: document.showInFiles()
                }
            }
        }
    }

    Component {
        id: markdown

        ScrollView {
            id: scroll

            objectName: "documentMarkdown"
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            TextPinch {}

            Item {
                width: scroll.availableWidth
                implicitHeight: column.implicitHeight * column.zoom + 40

                Column {
                    id: column

                    // The text zoom scales the column; its width shrinks by as much so lines
                    // still fit the view.
                    readonly property real zoom: document.textZoom

                    x: Math.max(24, (parent.width - width * zoom) / 2)
                    y: 20
                    width: Math.min(760, parent.width - 48) / zoom
                    spacing: 12
                    transformOrigin: Item.TopLeft
                    scale: zoom

                    Repeater {
                        model: document.parts

                        delegate: Loader {
                            required property var modelData

                            width: column.width
                            sourceComponent: modelData.kind === "image" ? markdownPicture : markdownRun

                            Component {
                                id: markdownRun

                                MarkdownText {
                                    width: column.width
                                    text: modelData.text
                                    linkHandler: document
                                }
                            }
                            Component {
                                id: markdownPicture

                                DocumentImage {
                                    width: column.width
                                    document: view.document
                                    source: modelData.source
                                    alt: modelData.alt
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Text in the fixed font with its language's colours, read-only and selectable, beside its
    // line numbers. The two scroll up and down together; only the text scrolls across, so the
    // numbers stay in view.
    component CodeText: ScrollView {
        id: codeScroll

        property string source
        // The numbers beside its lines, one a line.
        property string lineNumbers
        property string language
        property real zoom: 1

        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Row {
            width: Math.max(codeScroll.availableWidth, implicitWidth)
            height: Math.max(codeScroll.availableHeight, implicitHeight)

            Text {
                objectName: "documentCodeLines"
                textFormat: Text.PlainText
                text: codeScroll.lineNumbers
                horizontalAlignment: Text.AlignRight
                font: codeText.font
                color: Env.colors.tertiaryText
                leftPadding: 16
                rightPadding: 12
                topPadding: codeText.topPadding
                bottomPadding: codeText.bottomPadding
                Accessible.ignored: true
            }

            Flickable {
                id: across

                width: codeScroll.availableWidth - x
                height: codeText.implicitHeight
                contentWidth: codeText.implicitWidth
                contentHeight: codeText.implicitHeight
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

                TextEdit {
                    id: codeText

                    objectName: "documentCodeText"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: codeScroll.source
                    font.family: Look.fixedFontFamily
                    font.pixelSize: Math.round(13 * codeScroll.zoom)
                    color: Env.colors.text
                    selectionColor: Env.colors.accent
                    rightPadding: 16
                    topPadding: 12
                    bottomPadding: 12

                    DocumentCodeHighlighter {
                        document: codeText.textDocument
                        language: codeScroll.language
                        dark: Env.dark
                    }
                }
            }
        }
    }

    Component {
        id: code

        CodeText {
            objectName: "documentCode"
            source: document.text
            lineNumbers: document.lineNumbers(document.text)
            language: document.language
            zoom: document.textZoom

            TextPinch {}
        }
    }

    Component {
        id: picture

        ZoomableImage {
            objectName: "documentImage"
            source: document.fileUrl
            label: document.title
            control: document.zoomControl
        }
    }

    // An SVG: its picture first, or its source, with a button that switches between them. One
    // that does not draw shows its source (the button stays).
    Component {
        id: svg

        Item {
            id: svgView

            property bool showingSource: false
            property bool undrawable: document.fileUrl.toString().length === 0
            readonly property bool sourceShown: showingSource || undrawable

            objectName: "documentSvg"

            Loader {
                anchors.fill: parent
                sourceComponent: svgView.sourceShown ? svgSource : svgPicture
            }

            Component {
                id: svgPicture

                ZoomableImage {
                    source: document.fileUrl
                    label: document.title
                    control: document.zoomControl
                    onFailedChanged: if (failed) svgView.undrawable = true
                }
            }

            Component {
                id: svgSource

                CodeText {
                    objectName: "documentSvgSource"
                    source: document.sourceText
                    lineNumbers: document.lineNumbers(document.sourceText)
                    language: "html"
                }
            }

            Button {
                objectName: "svgSourceToggle"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
                display: AbstractButton.IconOnly
                implicitWidth: 34
                implicitHeight: 28
                text: svgView.showingSource ? qsTr("View Picture") : qsTr("View Source")
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: svgView.showingSource ? "photo" : "chevron.left.forwardslash.chevron.right"
                        size: 14
                        color: Env.colors.text
                    }
                }
                Accessible.name: text
                ToolTip.text: text
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: svgView.showingSource = !svgView.showingSource
            }
        }
    }

    Component {
        id: pdf

        DocumentPdf {
            source: document.fileUrl
            control: document.zoomControl
        }
    }
}
