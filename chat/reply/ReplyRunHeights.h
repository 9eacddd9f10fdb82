#pragma once

// The heights one run of reply text has been measured at, by width: a run is measured once for
// each distinct width it is offered and the height kept until its text is edited. At most 65
// widths are kept; a 66th empties the cache before its height is stored. A run offered no width
// is measured at 600.

#include <QHash>

#include <functional>
#include <optional>

class ReplyRunHeights {
public:
    static constexpr qsizetype widthLimit = 65;
    static constexpr double unproposedWidth = 600;

    // The width to measure at for a proposed width (none, or not a finite positive width: 600).
    static double width(std::optional<double> proposed);

    // The height at `width`: the cached one, or `measure(width)` rounded up to a whole point and
    // kept.
    double height(double width, const std::function<double(double)> &measure);
    // The text was edited: every height is measured again.
    void edited() { m_heights.clear(); }
    qsizetype count() const { return m_heights.size(); }

private:
    QHash<double, double> m_heights;
};
