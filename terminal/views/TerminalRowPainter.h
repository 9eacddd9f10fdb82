#pragma once

// Draws one line of a terminal into an image: the cells' backgrounds, their characters in the
// monospaced font (runs of plain characters in one call, wide characters and combining marks on
// their own cells), underlines and strike-throughs.

#include <QColor>
#include <QFont>
#include <QImage>

class TerminalEngine;

struct TerminalLook {
    QFont regular, bold, italic, boldItalic;
    double cellWidth = 8;
    double cellHeight = 16;
    double ascent = 12;
    QColor foreground;
    QColor background;

    // The desktop's monospaced font at `pixelSize`, and the cell it gives: the width of "W", and
    // the line height (ascent, descent and leading) up to the next whole pixel.
    static TerminalLook make(double pixelSize, QColor foreground, QColor background);
};

class TerminalRowPainter {
public:
    // Paints the line (negative: scrollback) over the whole image, which is one row high and
    // `cols` cells wide in logical pixels.
    static void paint(QImage &image, const TerminalEngine &engine, int line, int cols, const TerminalLook &look);
};
