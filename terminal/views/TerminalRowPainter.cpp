/*
 * Builds the fonts and cell measures of a terminal and paints one row of cells with them. paint()
 * walks the columns once, filling backgrounds and gathering neighbouring plain characters of one
 * style into a run, which flush() draws in a single call. Other characters end the run and are
 * drawn at their own column, which keeps them on the grid. Horizontal positions are the column
 * times cellWidth, so the image has to be sized from the same look.
 */
#include "terminal/views/TerminalRowPainter.h"

#include "core/terminal/TerminalEngine.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

TerminalLook TerminalLook::make(double pixelSize, QColor foreground, QColor background)
{
    TerminalLook look;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setKerning(false);
    // Rounded to a whole pixel and held at 1 or more, since Qt accepts no pixel size of 0: 13.6
    // gives 14, and 0.3 gives 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    look.regular = font;
    look.bold = font;
    look.bold.setBold(true);
    look.italic = font;
    look.italic.setItalic(true);
    look.boldItalic = look.bold;
    look.boldItalic.setItalic(true);
    const QFontMetricsF metrics(font);
    look.cellWidth = metrics.horizontalAdvance(QLatin1Char('W'));
    // Negative leading counts as none, so a row is never lower than ascent plus descent: 11.2 +
    // 3.1 + 0 is 14.3, which gives 15.
    look.cellHeight = std::ceil(metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading()));
    look.ascent = metrics.ascent();
    look.foreground = foreground;
    look.background = background;
    return look;
}

namespace {
struct Style {
    QColor color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool operator==(const Style &) const = default;
};

const QFont &fontOf(const TerminalLook &look, const Style &style)
{
    if (style.bold)
        return style.italic ? look.boldItalic : look.bold;
    return style.italic ? look.italic : look.regular;
}

void decorate(QPainter &p, const TerminalLook &look, const Style &style, double x, double width)
{
    if (!style.underline && !style.strike)
        return;
    p.setPen(QPen(style.color, 1));
    if (style.underline) {
        // The line sits 1.5 below the baseline but is held inside the row: with an ascent of 12
        // and a height of 13 it is drawn at 12.5, not 13.5.
        const double y = std::min(look.ascent + 1.5, look.cellHeight - 0.5);
        p.drawLine(QPointF(x, y), QPointF(x + width, y));
    }
    if (style.strike) {
        const double y = look.ascent * 0.65;
        p.drawLine(QPointF(x, y), QPointF(x + width, y));
    }
}
} // namespace

void TerminalRowPainter::paint(QImage &image, const TerminalEngine &engine, int line, int cols, const TerminalLook &look)
{
    image.fill(look.background);
    QPainter p(&image);
    const double cw = look.cellWidth;
    const double ch = look.cellHeight;

    QString run;
    int runStart = 0;
    Style runStyle;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        p.setFont(fontOf(look, runStyle));
        p.setPen(runStyle.color);
        p.drawText(QPointF(runStart * cw, look.ascent), run);
        // Each character of a run is one QChar and one cell wide, so run.size() is also the run's
        // width in cells.
        decorate(p, look, runStyle, runStart * cw, run.size() * cw);
        run.clear();
    };

    for (int col = 0; col < cols; ++col) {
        const TerminalCell cell = engine.cell({line, col});
        // A cell of width 0 draws nothing, not even a background; a wide cell fills and decorates
        // its full width itself.
        if (cell.width == 0)
            continue;
        QColor fg = cell.defaultFg ? look.foreground : QColor(cell.fg);
        QColor bg = cell.defaultBg ? QColor() : QColor(cell.bg);
        // A default background is an invalid colour at this point, so the look's background stands
        // in for it; otherwise reversed text on the default background would have no colour of its
        // own.
        if (cell.reverse) {
            const QColor front = fg;
            fg = bg.isValid() ? bg : look.background;
            bg = front;
        }
        if (bg.isValid())
            p.fillRect(QRectF(col * cw, 0, cw * cell.width, ch), bg);
        const Style style{fg, cell.bold, cell.italic, cell.underline, cell.strike};
        const bool blank = cell.count == 0 || (cell.count == 1 && cell.chars[0] == U' ');
        // A blank needs no glyph, so it ends the run instead of joining it, but its underline or
        // strike-through is still drawn.
        if (blank) {
            if (style.underline || style.strike) {
                flush();
                decorate(p, look, style, col * cw, cw);
            }
            flush();
            continue;
        }
        const bool plain = cell.width == 1 && cell.count == 1 && cell.chars[0] < 0x7f;
        if (plain) {
            // The column is checked because a skipped cell leaves a gap without ending the run. A
            // run that started at column 3 and holds 4 characters can only go on at column 7.
            if (!run.isEmpty() && (style != runStyle || runStart + run.size() != col))
                flush();
            if (run.isEmpty()) {
                runStart = col;
                runStyle = style;
            }
            run += QChar(char16_t(cell.chars[0]));
            continue;
        }
        flush();
        p.setFont(fontOf(look, style));
        p.setPen(fg);
        p.drawText(QPointF(col * cw, look.ascent), cell.text());
        decorate(p, look, style, col * cw, cw * cell.width);
    }
    // A run that reaches the last column has nothing after it to end it, so it is drawn here.
    flush();
}
