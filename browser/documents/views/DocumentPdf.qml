import QtQuick
import QtQuick.Pdf

// A PDF document: its pages one under another, scrolled and zoomed by the viewer. Loaded only
// when a PDF is shown.
PdfMultiPageView {
    id: pdfView

    property url source

    objectName: "documentPdfPages"
    document: PdfDocument {
        source: pdfView.source
    }
}
