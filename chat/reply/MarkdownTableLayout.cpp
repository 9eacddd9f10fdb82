/*
 * Works out how wide a table's columns are, without measuring or drawing text itself. The static
 * functions prepare the input: rows joins header and body, and columnCount and wrappingColumns
 * read that joined list, so column indexes agree with what the constructor receives. The caller
 * supplies each cell's unlimited width as a Cell. widths does the real work, width adds up its
 * result, and choose tries width once for each wrap width.
 */
#include "chat/reply/MarkdownTableLayout.h"

#include "chat/transcript/Characters.h"

#include <cmath>
#include <iterator>

QList<QList<AttributedText>> MarkdownTableLayout::rows(const MarkdownTable &table)
{
    QList<QList<AttributedText>> out;
    if (!table.header.isEmpty())
        out.append(table.header);
    out.append(table.rows);
    return out;
}

// The longest row decides, so rows may differ in length; no rows give 0.
int MarkdownTableLayout::columnCount(const QList<QList<AttributedText>> &rows)
{
    int columns = 0;
    for (const auto &row : rows)
        columns = std::max(columns, int(row.size()));
    return columns;
}

QSet<int> MarkdownTableLayout::wrappingColumns(const QList<QList<AttributedText>> &rows)
{
    QSet<int> wrapping;
    for (const auto &row : rows)
        for (int c = 0; c < row.size(); ++c)
            if (characterCount(row[c].string()) >= wrapLength)
                wrapping.insert(c);
    return wrapping;
}

MarkdownTableLayout::MarkdownTableLayout(int columns, QSet<int> wrapping, double wrapWidth)
    : m_columns(columns), m_wrapping(std::move(wrapping)), m_wrapWidth(wrapWidth)
{}

QList<double> MarkdownTableLayout::widths(const QList<Cell> &cells, std::optional<double> proposed) const
{
    QList<double> natural(m_columns, 0);
    for (const Cell &cell : cells)
        if (cell.column >= 0 && cell.column < m_columns)
            natural[cell.column] = std::max(natural[cell.column], cell.ideal);
    QList<double> widths(m_columns, 0);
    for (int c = 0; c < m_columns; ++c)
        widths[c] = m_wrapping.contains(c) ? std::min(m_wrapWidth, natural[c]) : natural[c];
    // An infinite width would make the spare width infinite too, so it is treated like no
    // proposal.
    if (!proposed || !std::isfinite(*proposed))
        return widths;
    const double spacing = m_columns > 1 ? columnSpacing * (m_columns - 1) : 0;
    double sum = 0;
    for (double w : widths)
        sum += w;
    // Negative when the table doesn't fit; both steps below are then skipped and the result is
    // wider than proposed.
    double remaining = *proposed - sum - spacing;
    // Wrapping columns win back their natural width first, the rightmost first.
    for (int c = m_columns - 1; c >= 0 && remaining > 0; --c) {
        if (!m_wrapping.contains(c))
            continue;
        // Natural widths 100 and 400, the second capped at 280, proposed 500: 104 is left after
        // the 16 of spacing, so the second grows to 384.
        const double gain = std::min(remaining, natural[c] - widths[c]);
        if (gain > 0) {
            widths[c] += gain;
            remaining -= gain;
        }
    }
    sum = 0;
    for (double w : widths)
        sum += w;
    // What is still left is shared in proportion to width: 40 over columns of 100 and 300 adds 10
    // and 30.
    if (remaining > 0 && sum > 0)
        for (double &w : widths)
            w += remaining * w / sum;
    return widths;
}

double MarkdownTableLayout::width(const QList<Cell> &cells, std::optional<double> proposed) const
{
    double sum = m_columns > 1 ? columnSpacing * (m_columns - 1) : 0;
    for (double w : widths(cells, proposed))
        sum += w;
    return sum;
}

// Relies on wrapWidths running from wide to narrow. Natural widths 100 and 400 with the second
// wrapping, offered 350: 280 needs 396, 220 needs 336, so the answer is 1.
int MarkdownTableLayout::choose(int columns, const QSet<int> &wrapping, const QList<Cell> &cells, double offered)
{
    for (int i = 0; i < int(std::size(wrapWidths)); ++i)
        if (MarkdownTableLayout(columns, wrapping, wrapWidths[i]).width(cells, std::nullopt) <= offered)
            return i;
    return int(std::size(wrapWidths));
}
