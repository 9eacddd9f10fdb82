#pragma once

// The widths of a row of tabs: each tab wants its ideal width held between a comfortable and a
// maximum width; when the row is short of room the widest tabs are cut to a common level, never
// below the minimum.

#include <QList>

struct TabStripLayout {
    double spacing = 2;
    double maximum = 220;
    double minimum = 88;
    double comfortable = 120;

    double wanted(double ideal) const;
    // The row's own width under a proposal (none: as wide as it wants).
    double size(const QList<double> &ideals, const double *proposed = nullptr) const;
    // Each tab's width when the row is `width` wide.
    QList<double> widths(const QList<double> &ideals, double width) const;
};
