// Laying out Markdown tables: natural widths, wrapping columns, spare width spread over the
// columns, and the choice of wrap width or sideways scrolling.

#include "chat/reply/MarkdownTableLayout.h"

#include <gtest/gtest.h>

namespace {

using Cell = MarkdownTableLayout::Cell;

QList<QList<AttributedText>> rowsOf(const QList<QStringList> &texts)
{
    QList<QList<AttributedText>> rows;
    for (const QStringList &row : texts) {
        QList<AttributedText> cells;
        for (const QString &text : row)
            cells.append(AttributedText(text));
        rows.append(cells);
    }
    return rows;
}

double sum(const QList<double> &values)
{
    double total = 0;
    for (double v : values)
        total += v;
    return total;
}

TEST(MarkdownTableLayout, RowsPutTheHeaderFirstOnlyWhenItHasCells)
{
    MarkdownTable table;
    table.rows = {{AttributedText(QStringLiteral("a"))}, {AttributedText(QStringLiteral("b"))}};
    EXPECT_EQ(MarkdownTableLayout::rows(table).size(), 2);
    table.header = {AttributedText(QStringLiteral("H")), AttributedText(QStringLiteral("I"))};
    const auto rows = MarkdownTableLayout::rows(table);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0].string(), QStringLiteral("H"));
    // A short row does not make fewer columns.
    EXPECT_EQ(MarkdownTableLayout::columnCount(rows), 2);
    EXPECT_EQ(MarkdownTableLayout::columnCount({}), 0);
}

TEST(MarkdownTableLayout, AColumnWrapsFromThirtySevenCharactersAsThePersonSeesThem)
{
    const QString short36(36, u'x');
    const QString long37(37, u'x');
    // 36 flags are 72 code units but 36 characters.
    QString flags;
    for (int i = 0; i < 36; ++i)
        flags += QStringLiteral("\U0001F1E9\U0001F1EA");
    const auto wrapping = MarkdownTableLayout::wrappingColumns(rowsOf({{short36, long37, flags}, {QString(), QString()}}));
    EXPECT_EQ(wrapping, QSet<int>{1});
}

TEST(MarkdownTableLayout, ShortCellsGrowInProportionToFillTheOfferedWidth)
{
    const MarkdownTableLayout layout(2, {}, 280);
    const QList<Cell> cells{{0, 0, 40}, {0, 1, 80}, {1, 0, 60}, {1, 1, 20}};
    const auto natural = layout.widths(cells, std::nullopt);
    EXPECT_EQ(natural, (QList<double>{60, 80}));
    const auto grown = layout.widths(cells, 300);
    // 300 - 16 spacing - 140 natural = 144 spare, shared 60:80.
    EXPECT_DOUBLE_EQ(grown[0], 60 + 144 * 60.0 / 140);
    EXPECT_DOUBLE_EQ(grown[1], 80 + 144 * 80.0 / 140);
    EXPECT_DOUBLE_EQ(sum(grown) + 16, 300);
    // Narrower than natural: nothing shrinks, the table is wider than offered.
    EXPECT_EQ(layout.widths(cells, 100), natural);
    EXPECT_DOUBLE_EQ(layout.width(cells, 100), 156);
}

TEST(MarkdownTableLayout, WrappingColumnsWinBackTheirWidthRightmostFirst)
{
    const MarkdownTableLayout layout(3, {0, 2}, 280);
    const QList<Cell> cells{{0, 0, 500}, {0, 1, 50}, {0, 2, 400}};
    EXPECT_EQ(layout.widths(cells, std::nullopt), (QList<double>{280, 50, 280}));
    // 100 spare: all of it to the right wrapping column, none to the left one.
    EXPECT_EQ(layout.widths(cells, 280 + 50 + 280 + 32 + 100), (QList<double>{280, 50, 380}));
    // 250 spare: the right column reaches 400, the left gets the other 130.
    EXPECT_EQ(layout.widths(cells, 280 + 50 + 280 + 32 + 250), (QList<double>{410, 50, 400}));
    // Enough for everything: both natural, then the rest in proportion.
    const auto all = layout.widths(cells, 500 + 50 + 400 + 32 + 95);
    EXPECT_DOUBLE_EQ(all[0], 500 + 95 * 500.0 / 950);
    EXPECT_DOUBLE_EQ(all[2], 400 + 95 * 400.0 / 950);
}

TEST(MarkdownTableLayout, CellsBeyondTheColumnsAreLeftOut)
{
    const MarkdownTableLayout layout(1, {}, 280);
    EXPECT_EQ(layout.widths({{0, 0, 30}, {0, 3, 900}}, std::nullopt), (QList<double>{30}));
    EXPECT_DOUBLE_EQ(MarkdownTableLayout(0, {}, 280).width({}, 400), 0);
}

TEST(MarkdownTableLayout, ChoosesTheWidestWrapThatFitsElseScrolls)
{
    const QSet<int> wrapping{0, 1};
    const QList<Cell> cells{{0, 0, 600}, {0, 1, 600}};
    // Natural widths at 280, 220 and 170: 576, 456, 356.
    EXPECT_EQ(MarkdownTableLayout::choose(2, wrapping, cells, 700), 0);
    EXPECT_EQ(MarkdownTableLayout::choose(2, wrapping, cells, 576), 0);
    EXPECT_EQ(MarkdownTableLayout::choose(2, wrapping, cells, 575), 1);
    EXPECT_EQ(MarkdownTableLayout::choose(2, wrapping, cells, 400), 2);
    EXPECT_EQ(MarkdownTableLayout::choose(2, wrapping, cells, 355), 3);
}

} // namespace
