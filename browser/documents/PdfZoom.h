#pragma once

// The scale a PDF's pages are drawn at: fitted to the view's width until the person zooms (Zoom
// In and Zoom Out step from the scale shown, Actual Size draws the pages at their size in points),
// and fitted again by Zoom to Fit.

class PdfZoom {
public:
    static constexpr double step = 1.25;
    static constexpr double smallest = 0.25;
    static constexpr double largest = 6.0;

    bool autoScale() const { return m_autoScale; }
    // The scale the pages show at now.
    double scale() const { return m_autoScale ? m_fitScale : m_scale; }
    // The scale that fits the widest page in the view.
    void setFitScale(double scale);

    void zoomIn() { setScale(scale() * step); }
    void zoomOut() { setScale(scale() / step); }
    void actualSize() { setScale(1.0); }
    void fit() { m_autoScale = true; }

private:
    void setScale(double scale);

    bool m_autoScale = true;
    double m_scale = 1.0;
    double m_fitScale = 1.0;
};
