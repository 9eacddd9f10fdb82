#pragma once

// The terminal emulator engine: parses a program's output (VT100, xterm), keeps the screen grid,
// the alternate screen and the scrollback, encodes keys, pastes and mouse events for the program,
// and tells which rows changed since they were last drawn. Main thread; no drawing of its own.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A colour as 0xffRRGGBB (the layout of Qt's QRgb).
using TerminalRgb = quint32;
constexpr TerminalRgb terminalRgb(int red, int green, int blue)
{
    return 0xff000000u | (quint32(red & 0xff) << 16) | (quint32(green & 0xff) << 8) | quint32(blue & 0xff);
}

// One cell of the grid.
struct TerminalCell {
    static constexpr int maxChars = 6;
    // The base character and its combining marks; count 0 for an empty cell, and for the right
    // half of a wide character (width 0).
    char32_t chars[maxChars] = {};
    quint8 count = 0;
    // 1, 2 for a wide character, 0 for the cell that a wide character to its left covers.
    quint8 width = 1;
    TerminalRgb fg = 0;
    TerminalRgb bg = 0;
    bool defaultFg = true;
    bool defaultBg = true;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;
    bool strike = false;

    QString text() const;
    bool operator==(const TerminalCell &) const = default;
};

// A place in the terminal's lines: row 0 is the top of the screen, negative rows are scrollback
// (-1 the newest line that scrolled off).
struct TerminalPos {
    int row = 0;
    int col = 0;
    bool operator==(const TerminalPos &) const = default;
    bool operator<(const TerminalPos &o) const { return row < o.row || (row == o.row && col < o.col); }
};

class TerminalEngine {
public:
    enum class MouseMode { none, click, drag, move };
    enum class Key {
        enter,
        tab,
        backspace,
        escape,
        up,
        down,
        left,
        right,
        insert,
        del,
        home,
        end,
        pageUp,
        pageDown,
        f1,
        f2,
        f3,
        f4,
        f5,
        f6,
        f7,
        f8,
        f9,
        f10,
        f11,
        f12
    };
    enum Modifier { noModifier = 0, shift = 1, alt = 2, control = 4 };

    // What changed since the last takeDamage(): rows to draw again, and lines that moved as a
    // block (the screen scrolled), in the order they happened.
    struct Move {
        int top = 0;    // the first row of the scrolled band
        int bottom = 0; // one past its last row
        int by = 0;     // rows moved up (negative: down)
    };
    struct Damage {
        std::vector<bool> rows;
        std::vector<Move> moves;
        // Lines added to the scrollback.
        int pushed = 0;
        int bells = 0;
        bool cleared = false; // reset, resized or switched screens: everything is new
    };

    static std::unique_ptr<TerminalEngine> create(int rows, int cols);
    virtual ~TerminalEngine() = default;

    // Program output.
    virtual void feed(const char *bytes, qsizetype size) = 0;
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // The initial state: empty screen, default modes, no scrollback.
    virtual void reset() = 0;
    virtual void resize(int rows, int cols) = 0;
    virtual int rows() const = 0;
    virtual int cols() const = 0;

    // The cell at a place; past the grid, or in scrollback beyond a shorter line, an empty cell.
    virtual TerminalCell cell(TerminalPos pos) const = 0;
    virtual int scrollbackLines() const = 0;
    virtual void setScrollbackLimit(int lines) = 0;
    // The text from `from` to `to` (inclusive; scrollback counts), rows joined with line breaks,
    // blanks at line ends left out.
    virtual QString text(TerminalPos from, TerminalPos to) const = 0;

    virtual TerminalPos cursor() const = 0;
    virtual bool cursorVisible() const = 0;
    virtual bool altScreen() const = 0;
    virtual MouseMode mouseMode() const = 0;
    virtual QString title() const = 0;
    virtual Damage takeDamage() = 0;

    // ---- Input, encoded for the program and handed to the output function ----
    virtual void setOutput(std::function<void(const char *, qsizetype)> output) = 0;
    virtual void key(Key key, int modifiers) = 0;
    virtual void character(char32_t c, int modifiers) = 0;
    // Text pasted as one piece: wrapped in the bracketed-paste marks when the program asked for them.
    virtual void paste(const QString &text) = 0;
    // Mouse reports, in grid cells; only sent while the program asked for them (mouseMode()).
    virtual void mouseMove(int row, int col, int modifiers) = 0;
    virtual void mouseButton(int button, bool pressed, int modifiers) = 0;
};
