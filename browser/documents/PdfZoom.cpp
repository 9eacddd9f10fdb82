/*
 * Holds the chosen scale between 0.25 and 6.0, and keeps the last usable fit when given zero, a
 * negative or a non-finite one.
 */
#include "browser/documents/PdfZoom.h"

#include <algorithm>
#include <cmath>

void PdfZoom::setFitScale(double scale)
{
    if (std::isfinite(scale) && scale > 0)
        m_fitScale = scale;
}

void PdfZoom::setScale(double scale)
{
    m_autoScale = false;
    m_scale = std::clamp(scale, smallest, largest);
}
