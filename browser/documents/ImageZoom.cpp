/*
 * Keeps a picture's magnification and its limits in step with the sizes of picture and view. While
 * m_atFit is set, each new size refits the picture; a zoom clears the flag, and setZoom() or
 * endMagnify() sets it again when the result lies at the fit. scrollAbout() keeps no state and
 * works out each axis by itself.
 */
#include "browser/documents/ImageZoom.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double fitMargin = 32;
constexpr double fitTolerance = 0.001;

// How far the picture lies from the view's edge on one axis while it is smaller than the view.
double pictureInset(double view, double picture)
{
    return std::max(0.0, (view - picture) / 2);
}

// Finds the picture's own coordinate under the anchor at the old scale, then the scroll that puts
// it back there at the new one. With view 100, image 200, scroll 50 and anchor 50, going from 1 to
// 2 gives spot 100 and scroll 200 - 50 = 150, within the limit of 300.
double scrollAxis(double scroll, double anchor, double from, double to, double image, double view)
{
    if (from <= 0 || to <= 0)
        return 0;
    const double spot = (scroll + anchor - pictureInset(view, image * from)) / from;
    const double moved = spot * to + pictureInset(view, image * to) - anchor;
    return std::clamp(moved, 0.0, std::max(0.0, image * to - view));
}
} // namespace

double ImageZoom::fitScale() const
{
    if (m_image.width() <= 0 || m_image.height() <= 0)
        return 1.0;
    // A view of 832 by 632 leaves 800 by 600, so a 1600 by 600 picture gets min(0.5, 1, 1) = 0.5.
    // The floor of 1.0 keeps the scale positive in a view smaller than the margin.
    const double across = std::max(1.0, m_view.width() - fitMargin) / m_image.width();
    const double down = std::max(1.0, m_view.height() - fitMargin) / m_image.height();
    return std::min({across, down, 1.0});
}

void ImageZoom::show(QSizeF size)
{
    // Compared before m_image is overwritten; showing the same size again keeps the person's zoom.
    if (size != m_image)
        m_atFit = true;
    m_image = size;
    applyFit();
}

void ImageZoom::resize(QSizeF view)
{
    m_view = view;
    applyFit();
}

void ImageZoom::fit()
{
    m_atFit = true;
    applyFit();
}

void ImageZoom::toggle()
{
    if (m_atFit) {
        m_atFit = false;
        m_magnification = std::clamp(fitScale() < 1 ? 1.0 : 2.5, m_minimum, m_maximum);
        return;
    }
    fit();
}

void ImageZoom::magnify(double magnification)
{
    m_atFit = false;
    m_magnification = std::clamp(magnification, m_minimum, m_maximum);
}

void ImageZoom::endMagnify()
{
    m_atFit = nearFit();
}

void ImageZoom::setZoom(double magnification)
{
    m_atFit = false;
    m_magnification = std::clamp(magnification, m_minimum, m_maximum);
    m_atFit = nearFit();
}

void ImageZoom::applyFit()
{
    if (m_image.isNull() || m_view.width() <= 0)
        return;
    const double fitted = fitScale();
    m_minimum = fitted;
    m_maximum = std::max(fitted, largest);
    // The lower limit moves with the view, so a magnification chosen earlier may now lie below it.
    if (m_atFit)
        m_magnification = fitted;
    else
        m_magnification = std::clamp(m_magnification, m_minimum, m_maximum);
}

bool ImageZoom::nearFit() const
{
    return std::abs(m_magnification - fitScale()) < fitTolerance;
}

QPointF ImageZoom::scrollAbout(QPointF scroll, QPointF anchor, double from, double to, QSizeF image, QSizeF view)
{
    return {scrollAxis(scroll.x(), anchor.x(), from, to, image.width(), view.width()),
            scrollAxis(scroll.y(), anchor.y(), from, to, image.height(), view.height())};
}
