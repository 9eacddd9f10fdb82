#include "terminal/TerminalSizes.h"

#include "core/Defaults.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {
QString gridKey(TerminalSizes::Place place)
{
    return place == TerminalSizes::Place::pane ? QStringLiteral("terminal.lastGrid.pane") : QStringLiteral("terminal.lastGrid.full");
}
} // namespace

TerminalSizes::Grid TerminalSizes::startingGrid(Place place, const Defaults &defaults, double paneWidth, QSize window)
{
    if (const auto kept = defaults.objectValue(gridKey(place))) {
        const int cols = kept->value(QStringLiteral("cols")).toInt();
        const int rows = kept->value(QStringLiteral("rows")).toInt();
        if (cols >= minCols && rows >= minRows)
            return Grid{cols, rows};
    }
    double font = defaults.doubleValue(QStringLiteral("terminal.fontSize")).value_or(13);
    if (!(font > 0))
        font = 13;
    // A monospaced cell is about 0.6 of the font size wide and 1.2 high; the terminal keeps a
    // margin of 16 points around its grid.
    const double cellWidth = font * 0.6;
    const double cellHeight = font * 1.2;
    double width = defaultWindowWidth;
    double height = defaultWindowHeight;
    if (place == Place::pane) {
        width = paneWidth > 0 ? paneWidth : 480;
    } else if (window.isValid()) {
        width = window.width();
        height = window.height();
    }
    const int cols = std::max(minCols, int(std::floor((width - 16) / cellWidth)));
    const int rows = std::max(minRows, int(std::floor((height - 16) / cellHeight)));
    return Grid{cols, rows};
}

void TerminalSizes::rememberGrid(Place place, Grid grid, Defaults &defaults)
{
    defaults.setValue(gridKey(place), QJsonObject{{QStringLiteral("cols"), grid.cols}, {QStringLiteral("rows"), grid.rows}});
}
