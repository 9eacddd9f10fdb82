import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Documents

// A PDF document: its pages one under another on the page background, fitted to the width until
// the person zooms (the document's zoom commands, or Ctrl and the wheel).
ScrollView {
    id: pdfView

    property url source
    property alias control: zoom.control
    readonly property alias zoom: zoom

    objectName: "documentPdfPages"
    contentWidth: Math.max(availableWidth, pagesColumn.width + 32)

    PdfZoomModel {
        id: zoom

        availableWidth: Math.max(100, pdfView.availableWidth - 32)
        pageWidth: pages.widestPage
    }

    DocumentPdfPages {
        id: pages

        source: pdfView.source
        // In steps of 400 pixels, so that resizing the window does not draw every page again.
        pixelWidth: Math.ceil(Math.min(2000, pages.widestPage * zoom.scale) * Screen.devicePixelRatio / 400) * 400
    }

    Item {
        implicitWidth: pdfView.contentWidth
        implicitHeight: pagesColumn.height + 32

        Column {
            id: pagesColumn

            x: Math.max(16, (parent.width - width) / 2)
            y: 16
            spacing: 12

            Repeater {
                model: pages.pages

                delegate: Image {
                    required property var modelData

                    objectName: "documentPdfPage"
                    width: modelData.width * zoom.scale
                    height: modelData.height * zoom.scale
                    source: modelData.url
                    cache: false
                    asynchronous: true
                    fillMode: Image.PreserveAspectFit
                }
            }
        }
    }

    ContentUnavailable {
        anchors.centerIn: parent
        visible: pages.problem.length > 0
        title: pages.problem
        systemImage: "doc.richtext"
    }

    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        onWheel: event => event.angleDelta.y > 0 ? zoom.zoomIn() : zoom.zoomOut()
    }
}
