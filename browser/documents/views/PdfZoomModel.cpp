/*
 * Turns the view's and the page's widths into a fit scale and passes zoom commands on to m_zoom,
 * signalling after each.
 */
#include "browser/documents/views/PdfZoomModel.h"

PdfZoomModel::PdfZoomModel(QObject *parent) : ZoomTarget(parent) {}

void PdfZoomModel::setAvailableWidth(double width)
{
    if (width == m_available)
        return;
    m_available = width;
    refit();
}

void PdfZoomModel::setPageWidth(double width)
{
    if (width == m_page)
        return;
    m_page = width;
    refit();
}

void PdfZoomModel::refit()
{
    // Until both widths are known the old fit scale stays, and nothing is divided by zero; 900
    // available over a 600 page gives 1.5.
    if (m_available > 0 && m_page > 0)
        m_zoom.setFitScale(m_available / m_page);
    Q_EMIT changed();
}

void PdfZoomModel::zoomIn()
{
    m_zoom.zoomIn();
    Q_EMIT changed();
}

void PdfZoomModel::zoomOut()
{
    m_zoom.zoomOut();
    Q_EMIT changed();
}

void PdfZoomModel::actualSize()
{
    m_zoom.actualSize();
    Q_EMIT changed();
}

void PdfZoomModel::fit()
{
    m_zoom.fit();
    Q_EMIT changed();
}
