/*
 * Routes zooming, resizing and pinching through change(), which applies them to m_zoom, signals,
 * and asks the view to scroll so that the anchor stays put. m_scroll itself changes only in
 * setScroll(), so the view has to report its position back.
 */
#include "browser/documents/views/ZoomableImageModel.h"

ZoomableImageModel::ZoomableImageModel(QObject *parent) : ZoomTarget(parent) {}

template <typename Change>
void ZoomableImageModel::change(QPointF anchor, Change &&apply)
{
    const double from = m_zoom.magnification();
    apply(m_zoom);
    const double to = m_zoom.magnification();
    // Sent before scrollTo(), so that the view has heard of the new magnification when it is told
    // where to go.
    Q_EMIT changed();
    if (from != to) {
        const QPointF scroll = ImageZoom::scrollAbout(m_scroll, anchor, from, to, m_zoom.imageSize(), m_zoom.viewSize());
        Q_EMIT scrollTo(scroll.x(), scroll.y());
    }
}

QPointF ZoomableImageModel::middle() const
{
    return {m_zoom.viewSize().width() / 2, m_zoom.viewSize().height() / 2};
}

void ZoomableImageModel::setImageSize(QSizeF size)
{
    if (size == m_zoom.imageSize())
        return;
    change(middle(), [&](ImageZoom &zoom) { zoom.show(size); });
}

void ZoomableImageModel::setViewSize(QSizeF size)
{
    if (size == m_zoom.viewSize())
        return;
    change(middle(), [&](ImageZoom &zoom) { zoom.resize(size); });
}

void ZoomableImageModel::setScroll(QPointF scroll)
{
    if (scroll == m_scroll)
        return;
    m_scroll = scroll;
    Q_EMIT scrollChanged();
}

void ZoomableImageModel::zoomIn()
{
    change(middle(), [](ImageZoom &zoom) { zoom.zoomIn(); });
}

void ZoomableImageModel::zoomOut()
{
    change(middle(), [](ImageZoom &zoom) { zoom.zoomOut(); });
}

void ZoomableImageModel::actualSize()
{
    change(middle(), [](ImageZoom &zoom) { zoom.actualSize(); });
}

void ZoomableImageModel::fit()
{
    change(middle(), [](ImageZoom &zoom) { zoom.fit(); });
}

void ZoomableImageModel::toggleZoom(double x, double y)
{
    change({x, y}, [](ImageZoom &zoom) { zoom.toggle(); });
}

void ZoomableImageModel::pinch(double scale, double x, double y)
{
    // The first call of a gesture keeps the magnification it began at, and later ones multiply
    // that: from 2, scales of 1.1 and then 1.5 ask for 2.2 and then 3.
    if (!m_pinchStart)
        m_pinchStart = m_zoom.magnification();
    const double start = *m_pinchStart;
    change({x, y}, [&](ImageZoom &zoom) { zoom.magnify(start * scale); });
}

void ZoomableImageModel::endPinch()
{
    // Otherwise the next pinch would multiply this one's start.
    m_pinchStart.reset();
    change(middle(), [](ImageZoom &zoom) { zoom.endMagnify(); });
}
