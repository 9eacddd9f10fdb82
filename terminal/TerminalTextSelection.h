#pragma once

// The text a person selects in a terminal view: from an anchor to where the pointer is, by
// character, by word (a double click) or by line (a triple click). Places count scrollback as
// negative rows, so a selection stays on its text while output scrolls it up.

#include "core/terminal/TerminalEngine.h"

#include <optional>
#include <utility>

class TerminalTextSelection {
public:
    enum class Unit { character, word, line };

    void start(TerminalPos pos, Unit unit);
    void extend(TerminalPos pos);
    void selectAll(const TerminalEngine &engine);
    void clear() { m_anchor.reset(); }
    // Lines were pushed into the scrollback: the selected text moved up by that many rows.
    void shift(int lines);

    bool isEmpty() const { return !m_anchor; }
    // The selected cells, first and last inclusive, widened to whole words or lines; none when
    // nothing is selected, or a character selection covers no cell yet.
    std::optional<std::pair<TerminalPos, TerminalPos>> range(const TerminalEngine &engine) const;
    QString text(const TerminalEngine &engine) const;

    // Whether a character belongs to a word: letters, digits and the marks of paths and addresses.
    static bool isWordChar(char32_t c);

private:
    std::optional<TerminalPos> m_anchor;
    TerminalPos m_extent;
    Unit m_unit = Unit::character;
};
