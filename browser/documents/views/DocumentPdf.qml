import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Documents

// A PDF document: its pages one under another on the page background, fitted to the width, and
// zoomed with Ctrl and the wheel or the keys.
ScrollView {
    id: pdfView

    property url source
    // 0 fits the pages to the width; otherwise the factor over their size in points.
    property real zoom: 0
    readonly property real fitWidth: Math.max(100, pdfView.availableWidth - 32)

    function zoomIn() { zoom = Math.min(6, (zoom > 0 ? zoom : 1) * 1.25) }
    function zoomOut() { zoom = Math.max(0.25, (zoom > 0 ? zoom : 1) / 1.25) }

    objectName: "documentPdfPages"
    contentWidth: Math.max(availableWidth, pagesColumn.width + 32)
    focus: true

    DocumentPdfPages {
        id: pages

        source: pdfView.source
        // In steps of 400 pixels, so that resizing the window does not draw every page again.
        pixelWidth: Math.ceil(Math.min(2000, pdfView.fitWidth * (pdfView.zoom > 0 ? pdfView.zoom : 1))
                              * Screen.devicePixelRatio / 400) * 400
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
                    width: pdfView.zoom > 0 ? modelData.width * pdfView.zoom : pdfView.fitWidth
                    height: width * modelData.height / modelData.width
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

    Keys.onPressed: function(event) {
        if (!(event.modifiers & Qt.ControlModifier))
            return
        if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal)
            zoomIn()
        else if (event.key === Qt.Key_Minus)
            zoomOut()
        else if (event.key === Qt.Key_0)
            zoom = 1
        else if (event.key === Qt.Key_9)
            zoom = 0
        else
            return
        event.accepted = true
    }
}
