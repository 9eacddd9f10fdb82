#pragma once

// The grid a new terminal starts with, and the grid last used in each place terminals are shown
// ("terminal.lastGrid.pane", "terminal.lastGrid.full": the JSON {"cols", "rows"} stored as data).
// Without a remembered grid the estimate comes from the room of the front window and the cell of
// the monospaced font at "terminal.fontSize" (13 when unset). Main thread.

#include "core/Clock.h"

#include <QSizeF>

#include <functional>
#include <optional>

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
    static constexpr double defaultFontSize = 13;
    // The room without any window.
    static constexpr double noWindowWidth = 930;
    static constexpr double noWindowHeight = 770;
    // What a full-window terminal leaves of the window's content: the sidebar and the title bar.
    static constexpr double sidebarWidth = 270;
    static constexpr double titleHeight = 30;
    // A remembered grid is stored this long after the last report of a place.
    static constexpr Duration rememberDelay = std::chrono::milliseconds(500);

    // What the estimate measures, supplied by the views: the cell of the monospaced font at a
    // size, and the content size of the key (else main) window, none without a window.
    struct Measures {
        std::function<QSizeF(double fontSize)> cell;
        std::function<std::optional<QSizeF>()> window;
    };
    static void setMeasures(Measures measures);

    static QString key(Place place);
    static double fontSize(const Defaults &defaults);
    static std::optional<Grid> rememberedGrid(Place place, const Defaults &defaults);
    // `paneWidth` is the side pane's width, used for `pane` only.
    static Grid startingGrid(Place place, const Defaults &defaults, double paneWidth);
    // The estimate for a room (width, height) at a cell size.
    static Grid estimate(QSizeF room, QSizeF cell);
    // Stores the grid for the place `rememberDelay` after the last call for that place.
    static void remember(int cols, int rows, Place place, Defaults &defaults);
};
