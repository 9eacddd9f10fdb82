#pragma once

// The grid a new terminal starts with: the grid last used in that place ("terminal.lastGrid.pane"
// or "terminal.lastGrid.full", {cols, rows}), else one estimated from the font size
// ("terminal.fontSize", 13 when unset) and the room the terminal will have.

#include <QSize>

class Defaults;

class TerminalSizes {
public:
    enum class Place { pane, full };
    struct Grid {
        int cols = 80;
        int rows = 24;
        bool operator==(const Grid &) const = default;
    };

    // The smallest grid a terminal takes.
    static constexpr int minCols = 20;
    static constexpr int minRows = 4;
    // The room a full-window terminal has when the window's size is not known.
    static constexpr int defaultWindowWidth = 1100;
    static constexpr int defaultWindowHeight = 720;

    // `paneWidth` is the side pane's width (for `pane`); `window` the front window's size (for
    // `full`, none: the default room).
    static Grid startingGrid(Place place, const Defaults &defaults, double paneWidth, QSize window = QSize());
    static void rememberGrid(Place place, Grid grid, Defaults &defaults);
};
