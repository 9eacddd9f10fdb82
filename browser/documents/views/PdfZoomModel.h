#pragma once

// The scale of a PDF's pages (PdfZoom) for the PDF view, which tells it the width it has and the
// widest page's. It makes itself the target of its document's zoom control.

#include "browser/documents/PdfZoom.h"
#include "browser/documents/views/ZoomControl.h"

#include <QtQml/qqmlregistration.h>

class PdfZoomModel : public ZoomTarget {
    Q_OBJECT
    QML_ELEMENT

    // The width the pages may take, and the widest page's width in points.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY changed)
    // The scale the pages show at, over their size in points.
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(bool autoScale READ autoScale NOTIFY changed)

public:
    explicit PdfZoomModel(QObject *parent = nullptr);

    double availableWidth() const { return m_available; }
    void setAvailableWidth(double width);
    double pageWidth() const { return m_page; }
    void setPageWidth(double width);
    double scale() const { return m_zoom.scale(); }
    bool autoScale() const { return m_zoom.autoScale(); }

    void zoomIn() override;
    void zoomOut() override;
    void actualSize() override;
    void fit() override;

Q_SIGNALS:
    void changed();

private:
    void refit();

    PdfZoom m_zoom;
    double m_available = 0;
    double m_page = 0;
};
