/*
 * Checks how stored size settings turn into numbers the interface can draw with. Settings are
 * written as raw text into a Defaults kept in a temporary directory and read back through the
 * stored() functions, where unknown text falls back to a default instead of failing. The scales
 * that come out for the sidebar are then the ones fed to text styles in the last test, so the two
 * sets of expected values belong together.
 */
#include "ui/model/MacSidebarSize.h"
#include "ui/model/ScaledFont.h"
#include "ui/model/TextSizeStep.h"

#include "core/Defaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(TextSizeStep, ChatTextSizing)
{
    // An empty sizing stands for "leave the text as it is"; a null stored means the key is removed
    // before reading.
    struct Row {
        const char *stored;
        std::optional<ChatTextSize> sizing;
    };
    // The first number is the base 13 times the second, rounded: 13 × 0.857 = 11.14 gives 11, 13 ×
    // 1.143 = 14.86 gives 15, 13 × 1.286 = 16.71 gives 17.
    const QList<Row> rows{
        {"small", ChatTextSize{11, 0.8571428571428571}},
        {"large", ChatTextSize{15, 1.1428571428571428}},
        {"extraLarge", ChatTextSize{17, 1.2857142857142858}},
        {"standard", std::nullopt},
        {"huge", std::nullopt},
        {nullptr, std::nullopt},
    };
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    for (const Row &row : rows) {
        // The same Defaults serves every row, so the missing case has to remove what the row
        // before it wrote.
        if (row.stored)
            defaults.setString(QStringLiteral("chat.textSize"), QString::fromLatin1(row.stored));
        else
            defaults.remove(QStringLiteral("chat.textSize"));
        const auto sizing = TextSizeSteps::chatTextSizing(TextSizeSteps::stored(defaults), 13);
        EXPECT_EQ(sizing, row.sizing) << (row.stored ? row.stored : "missing");
    }
    EXPECT_DOUBLE_EQ(TextSizeSteps::factor(TextSizeStep::standard), 1.0);
    QStringList raws;
    for (TextSizeStep step : TextSizeSteps::all())
        raws << TextSizeSteps::rawValue(step);
    EXPECT_EQ(raws.join(u','), QStringLiteral("small,standard,large,extraLarge"));
}

TEST(MacSidebarSize, RowSizeAndScale)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_EQ(MacSidebarSizes::stored(defaults), MacSidebarSize::system);
    defaults.setString(QStringLiteral("sidebar.size"), QStringLiteral("tiny"));
    EXPECT_EQ(MacSidebarSizes::stored(defaults), MacSidebarSize::system);
    defaults.setString(QStringLiteral("sidebar.size"), QStringLiteral("small"));
    EXPECT_EQ(MacSidebarSizes::stored(defaults), MacSidebarSize::small);

    using R = SidebarRowSize;
    EXPECT_EQ(MacSidebarSizes::rowSize(MacSidebarSize::small, R::large), R::small);
    EXPECT_EQ(MacSidebarSizes::rowSize(MacSidebarSize::medium, R::small), R::medium);
    EXPECT_EQ(MacSidebarSizes::rowSize(MacSidebarSize::system, R::large), R::large);
    // The scales are ratios to 13: 11/13 for small and 15/13 for large. Medium yields no scale at
    // all rather than 1.0.
    EXPECT_EQ(MacSidebarSizes::macSidebarScale(R::small), 0.8461538461538461);
    EXPECT_EQ(MacSidebarSizes::macSidebarScale(R::large), 1.1538461538461537);
    EXPECT_FALSE(MacSidebarSizes::macSidebarScale(R::medium));

    // At scale 1.0 a fractional size passes through unrounded. Otherwise the result is a whole
    // number: 20 × 15/13 = 23.08 gives 23.
    EXPECT_EQ(MacSidebarSizes::scaled(13.5, 1.0), 13.5);
    EXPECT_EQ(MacSidebarSizes::scaled(13, 0.8461538461538461), 11);
    EXPECT_EQ(MacSidebarSizes::scaled(20, 1.1538461538461537), 23);
}

TEST(ScaledFont, TextStylesAtAScale)
{
    struct Row {
        TextStyle style;
        double scale;
        ScaledFont font;
    };
    // At 1.0 the font keeps its named style; at another scale the style is dropped for a fixed
    // rounded size, as headline's 13 × 15/13 = 15. Headline stays bold-flagged either way.
    const QList<Row> rows{
        {TextStyle::headline, 1.1538461538461537, ScaledFont{std::nullopt, 15, true}},
        {TextStyle::footnote, 0.8461538461538461, ScaledFont{std::nullopt, 8, false}},
        {TextStyle::caption, 1.0, ScaledFont{TextStyle::caption, 10, false}},
        {TextStyle::callout, 1.1538461538461537, ScaledFont{std::nullopt, 14, false}},
        {TextStyle::title, 0.8461538461538461, ScaledFont{std::nullopt, 19, false}},
        {TextStyle::largeTitle, 1.1538461538461537, ScaledFont{std::nullopt, 30, false}},
        {TextStyle::caption2, 1.1538461538461537, ScaledFont{std::nullopt, 12, false}},
        {TextStyle::headline, 1.0, ScaledFont{TextStyle::headline, 13, true}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(scaledFont(row.style, row.scale), row.font) << int(row.style) << " at " << row.scale;
}

} // namespace
