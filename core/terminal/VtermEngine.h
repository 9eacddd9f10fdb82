#pragma once

// The terminal engine on libvterm: its screen layer keeps the grid and the alternate screen; the
// scrollback is kept here in a compact form (a few bytes a cell, blank line ends left out).

#include "core/terminal/TerminalEngine.h"
#include "core/terminal/VtermInputGuard.h"

#include <deque>

struct VTerm;
struct VTermScreen;
struct VTermState;

class VtermEngine final : public TerminalEngine {
public:
    VtermEngine(int rows, int cols);
    ~VtermEngine() override;
    VtermEngine(const VtermEngine &) = delete;
    VtermEngine &operator=(const VtermEngine &) = delete;

    static constexpr int defaultScrollback = 10000;
    // The engine writes a wide character past the end of a one-column line.
    static constexpr int minCols = 2;

    void feed(const char *bytes, qsizetype size) override;
    void reset() override;
    void resize(int rows, int cols) override;
    int rows() const override { return m_rows; }
    int cols() const override { return m_cols; }
    TerminalCell cell(TerminalPos pos) const override;
    int scrollbackLines() const override { return int(m_scrollback.size()); }
    void setScrollbackLimit(int lines) override;
    QString text(TerminalPos from, TerminalPos to) const override;
    TerminalPos cursor() const override;
    bool cursorVisible() const override { return m_cursorVisible; }
    bool altScreen() const override { return m_altScreen; }
    MouseMode mouseMode() const override { return m_mouseMode; }
    QString title() const override { return m_title; }
    Damage takeDamage() override;

    void setOutput(std::function<void(const char *, qsizetype)> output) override { m_output = std::move(output); }
    void key(Key key, int modifiers) override;
    void character(char32_t c, int modifiers) override;
    void paste(const QString &text) override;
    void mouseMove(int row, int col, int modifiers) override;
    void mouseButton(int button, bool pressed, int modifiers) override;

    // A cell of the scrollback as kept: 16 bytes.
    struct StoredCell {
        char32_t ch = 0;
        TerminalRgb fg = 0;
        TerminalRgb bg = 0;
        quint8 flags = 0;
        quint8 width = 1;
    };
    // Combining marks of one cell of a kept line.
    struct Marks {
        int col = 0;
        std::u32string chars;
    };
    struct Line {
        std::vector<StoredCell> cells;
        std::vector<Marks> marks;
    };

    // libvterm's callbacks, public for the C trampolines.
    void damaged(int top, int bottom);
    void moved(int destTop, int destBottom, int srcTop, int srcBottom, int srcLeft, int srcRight);
    void cursorMoved(int row, int col, bool visible);
    void propertySet(int prop, const void *value);
    void rang() { ++m_damage.bells; }
    void resized(int rows, int cols);
    void pushLine(int cols, const void *cells);
    bool popLine(int cols, void *cells);
    void write(const char *bytes, qsizetype size);

private:
    // Asks the engine itself (a status report, which never reaches the program) and returns its reply.
    QByteArray ask(const char *request);
    // Before the screen gets shorter: what the engine would mishandle is put right, the cursor
    // kept where it is.
    void prepareShorterScreen(int rows);
    // Writes the character before the cursor again, `count` times.
    void repeatLast(int count);
    void clearDamage();
    void markAll();
    TerminalCell convert(const void *cell) const;

    VTerm *m_vt = nullptr;
    VTermScreen *m_screen = nullptr;
    VTermState *m_state = nullptr;
    int m_rows = 0;
    int m_cols = 0;
    std::deque<Line> m_scrollback;
    int m_scrollbackLimit = defaultScrollback;
    TerminalPos m_cursor;
    bool m_cursorVisible = true;
    bool m_altScreen = false;
    MouseMode m_mouseMode = MouseMode::none;
    QString m_title;
    Damage m_damage;
    std::function<void(const char *, qsizetype)> m_output;
    VtermInputGuard m_guard;
    QByteArray m_guarded;
    std::vector<VtermInputGuard::Held> m_held;
    QByteArray *m_asked = nullptr;
};
