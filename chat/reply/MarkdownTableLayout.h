#pragma once

// How a Markdown table is laid out: columns as wide as their widest cell, columns with long cells
// wrapping at a chosen width, spare width spread over the columns so the table fills the width it
// is offered, and the wrap width chosen from wide to narrow (or sideways scrolling) by what fits.

#include "chat/reply/MarkdownTable.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class MarkdownTableLayout {
public:
    // The wrap widths tried in turn; a table that fits none scrolls sideways at the first.
    static constexpr double wrapWidths[] = {280, 220, 170};
    static constexpr double columnSpacing = 16;
    static constexpr double rowSpacing = 8;
    // A cell this long (in characters as the person sees them) lets its column wrap.
    static constexpr qsizetype wrapLength = 37;

    // One cell's place and its width when nothing limits it.
    struct Cell {
        int row = 0;
        int column = 0;
        double ideal = 0;
    };

    // The table's rows as drawn: the header first when it has cells, then the body.
    static QList<QList<AttributedText>> rows(const MarkdownTable &table);
    static int columnCount(const QList<QList<AttributedText>> &rows);
    static QSet<int> wrappingColumns(const QList<QList<AttributedText>> &rows);

    MarkdownTableLayout(int columns, QSet<int> wrapping, double wrapWidth);

    // The column widths for a proposed width (none: as narrow as the rules allow). Cells in
    // columns beyond the table's are left out.
    QList<double> widths(const QList<Cell> &cells, std::optional<double> proposed) const;
    // The table's width for a proposed width.
    double width(const QList<Cell> &cells, std::optional<double> proposed) const;

    // Which candidate shows in `offered` width: the index into wrapWidths of the first whose
    // natural width fits, or the count of wrap widths when the table must scroll.
    static int choose(int columns, const QSet<int> &wrapping, const QList<Cell> &cells, double offered);

private:
    int m_columns;
    QSet<int> m_wrapping;
    double m_wrapWidth;
};
