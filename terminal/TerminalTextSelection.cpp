/*
 * Keeps a selection as an anchor, an extent and a unit, and works out the covered cells when
 * asked. `start` sets all three, `extend` moves the far end, and `range` orders the two ends and
 * widens them to the unit; `text` reads the engine through that same range. As the widening is
 * never stored, it follows the engine's current content and width.
 */
#include "terminal/TerminalTextSelection.h"

#include <QChar>

#include <algorithm>

namespace {
char32_t firstChar(const TerminalEngine &engine, TerminalPos pos)
{
    const TerminalCell cell = engine.cell(pos);
    // A cell without characters counts as a space, so it ends a word.
    return cell.count > 0 ? cell.chars[0] : U' ';
}
} // namespace

bool TerminalTextSelection::isWordChar(char32_t c)
{
    if (c == U' ' || c == 0)
        return false;
    if (QChar::isLetterOrNumber(c))
        return true;
    static const std::u32string marks = U"_-./~:@%+=#?&";
    return marks.find(c) != std::u32string::npos;
}

void TerminalTextSelection::start(TerminalPos pos, Unit unit)
{
    m_anchor = pos;
    m_extent = pos;
    m_unit = unit;
}

void TerminalTextSelection::extend(TerminalPos pos)
{
    // Without an anchor the call is ignored: a drag that goes on after `clear` does not start a
    // new selection.
    if (m_anchor)
        m_extent = pos;
}

void TerminalTextSelection::selectAll(const TerminalEngine &engine)
{
    // Starts at the oldest scrollback row: 100 scrollback lines and 24 rows select rows -100 to
    // 23.
    m_anchor = TerminalPos{-engine.scrollbackLines(), 0};
    m_extent = TerminalPos{engine.rows() - 1, engine.cols() - 1};
    m_unit = Unit::line;
}

void TerminalTextSelection::shift(int lines)
{
    if (!m_anchor)
        return;
    // After three pushed lines row 1 becomes -2, the same text now in the scrollback.
    m_anchor->row -= lines;
    m_extent.row -= lines;
}

std::optional<std::pair<TerminalPos, TerminalPos>> TerminalTextSelection::range(const TerminalEngine &engine) const
{
    if (!m_anchor)
        return std::nullopt;
    TerminalPos from = std::min(*m_anchor, m_extent);
    TerminalPos to = std::max(*m_anchor, m_extent);
    const int lastCol = engine.cols() - 1;
    switch (m_unit) {
    case Unit::character:
        // Anchor and extent are cell boundaries: the cells between them are taken, whichever way
        // the pointer went.
        if (from == to)
            return std::nullopt;
        // The later boundary is exclusive, the result inclusive: boundaries 2 and 5 take cells 2
        // to 4. A boundary at column 0 steps back to the end of the row above.
        to.col -= 1;
        if (to.col < 0) {
            to.row -= 1;
            to.col = lastCol;
        }
        // Happens when the earlier boundary lies past a row's last cell and the later one starts
        // the next row: no cell is between them.
        if (to < from)
            return std::nullopt;
        break;
    case Unit::word:
        // Each end grows outwards within its own row, so a double click, with both ends on one
        // cell, takes the whole word. An end on a space or other non-word character stays put.
        if (isWordChar(firstChar(engine, from)))
            while (from.col > 0 && isWordChar(firstChar(engine, {from.row, from.col - 1})))
                --from.col;
        if (isWordChar(firstChar(engine, to)))
            while (to.col < lastCol && isWordChar(firstChar(engine, {to.row, to.col + 1})))
                ++to.col;
        break;
    case Unit::line:
        from.col = 0;
        to.col = lastCol;
        break;
    }
    return std::make_pair(from, to);
}

QString TerminalTextSelection::text(const TerminalEngine &engine) const
{
    const auto selected = range(engine);
    if (!selected)
        return {};
    return engine.text(selected->first, selected->second);
}
