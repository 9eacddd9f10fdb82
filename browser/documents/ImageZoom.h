#pragma once

// How far a picture is magnified in its scrolling view: fitted to the view when it opens (a 16
// point margin on every side, never enlarged past its own size), between that fit and 8 times its
// size, and following the fit through resizes until the person zooms away from it. Also where the
// view scrolls to so that a point of the view stays over the same spot of the picture while the
// magnification changes.

#include <QPointF>
#include <QSizeF>

class ImageZoom {
public:
    static constexpr double largest = 8.0;
    static constexpr double step = 1.25;

    double magnification() const { return m_magnification; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    bool atFit() const { return m_atFit; }
    QSizeF imageSize() const { return m_image; }
    QSizeF viewSize() const { return m_view; }

    // The magnification that fits the picture in the view, at most 1.0.
    double fitScale() const;

    // A picture of the size is shown; another size than before fits it again.
    void show(QSizeF size);
    // The view has the size now.
    void resize(QSizeF view);

    void zoomIn() { setZoom(m_magnification * step); }
    void zoomOut() { setZoom(m_magnification / step); }
    void actualSize() { setZoom(1.0); }
    void fit();
    // A double click: from the fit to natural size (or 2.5 times for a picture that already shows
    // whole at its size), else back to the fit.
    void toggle();
    // A pinch moves the magnification freely within the limits; at its end the view is fitted again
    // when it stopped at the fit.
    void magnify(double magnification);
    void endMagnify();

    // Where the view's scroll position goes when the magnification changes from `from` to `to`
    // with the point `anchor` of the view (in view coordinates) kept over the same spot. A picture
    // smaller than the view on an axis lies in its middle there.
    static QPointF scrollAbout(QPointF scroll, QPointF anchor, double from, double to, QSizeF image, QSizeF view);

private:
    void setZoom(double magnification);
    void applyFit();
    bool nearFit() const;

    QSizeF m_image{0, 0};
    QSizeF m_view{0, 0};
    double m_magnification = 1.0;
    double m_minimum = 1.0;
    double m_maximum = largest;
    bool m_atFit = true;
};
