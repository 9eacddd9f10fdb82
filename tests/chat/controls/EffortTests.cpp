// The effort scale: which choices are levels, their tones and colours, the dots of the staircase,
// and what the effort control shows and sends, numbers included.

#include "ControlsFakes.h"

#include "chat/controls/EffortControlModel.h"
#include "chat/controls/EffortDots.h"
#include "chat/controls/EffortPicker.h"
#include "chat/controls/EffortTone.h"

#include <gtest/gtest.h>

using namespace controls_test;

namespace {

// Keeps the order of the values, which matters because a tone is worked out from a level's
// position in this list.
QList<ConfigOption::Choice> choicesOf(const QStringList &values)
{
    QList<ConfigOption::Choice> out;
    for (const auto &v : values)
        out.append(choice(v));
    return out;
}

TEST(EffortToneTests, TonesFollowThePositionAmongTheLevels)
{
    struct Case {
        QStringList choices;
        std::optional<QString> value;
        EffortTone tone;
    };
    // "default" takes no place on the scale, so "low" is position 0, "medium" 1 and "high", as the
    // last level, gets the top tone instead of atLevel(2).
    const QStringList four{"default", "low", "medium", "high"};
    const QStringList six{"1", "2", "3", "4", "5", "6"};
    // Seven levels have more middle positions than there are tones: "6" sits at position 5 but is
    // held at atLevel(4), the same tone as "5". The last level is top however long the list is.
    const QStringList seven{"1", "2", "3", "4", "5", "6", "7"};
    const Case cases[] = {
        {four, "default", EffortTone::neutral()},
        {four, "low", EffortTone::atLevel(0)},
        {four, "medium", EffortTone::atLevel(1)},
        {four, "high", EffortTone::top()},
        {four, "HIGH", EffortTone::neutral()}, // exact comparison
        {four, std::nullopt, EffortTone::neutral()},
        {{"Auto", "only"}, "only", EffortTone::atLevel(0)}, // a single level is never top
        {six, "5", EffortTone::atLevel(4)},
        {six, "6", EffortTone::top()},
        {seven, "5", EffortTone::atLevel(4)},
        {seven, "6", EffortTone::atLevel(4)},
        {seven, "7", EffortTone::top()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EffortTone::of(c.value, choicesOf(c.choices)), c.tone) << c.value.value_or("none").toStdString();

    // The flag picks the colour scheme, false being the light one. Level 0 shares its grey with
    // the start of the dots' scale, and neutral returns an empty optional, so a caller has to
    // handle having no colour.
    EXPECT_EQ(EffortTone::atLevel(0).color(false), effortGray(false));
    EXPECT_EQ(EffortTone::atLevel(1).color(false), SRGB::fromRGB(0x1D9E75));
    EXPECT_EQ(EffortTone::atLevel(4).color(true), SRGB::fromRGB(0xED93B1));
    EXPECT_EQ(EffortTone::top().color(false), SRGB::fromRGB(0xD4537E));
    EXPECT_FALSE(EffortTone::neutral().color(false));
}

TEST(EffortToneTests, ColoursInterpolateAlongTheScale)
{
    // Seven colours leave six steps between them, so 0.5 falls at 0.5 * 6 = 3, exactly on the
    // fourth colour, and the result is that colour unmixed.
    const auto scale = effortScale(false);
    ASSERT_EQ(scale.size(), 7);
    EXPECT_EQ(colorAlong(scale, 0), effortGray(false));
    EXPECT_EQ(colorAlong(scale, 1), SRGB::fromRGB(0xEF9F27));
    EXPECT_EQ(colorAlong(scale, 0.5), SRGB::fromRGB(0x7F77DD));
    // Each channel is mixed on its own: a quarter of the way from 0 to 1 is 0.25 for red, and from
    // 0 to 0.5 is 0.125 for green.
    const SRGB between = colorAlong({SRGB{0, 0, 0}, SRGB{1, 0.5, 0}}, 0.25);
    EXPECT_DOUBLE_EQ(between.red, 0.25);
    EXPECT_DOUBLE_EQ(between.green, 0.125);
    // An empty scale has no colour to pick, so a middle grey comes back instead of a read past the
    // end.
    EXPECT_EQ(colorAlong({}, 0.3), (SRGB{0.5, 0.5, 0.5}));
}

TEST(EffortDotsTests, PointerKeysAndAccessibilityPickLevels)
{
    // Three levels on a track 200 wide lie at 0, 100 and 200. A pointer picks the nearest one, and
    // positions outside the track are held to its ends.
    const EffortDots dots{3, std::nullopt};
    EXPECT_EQ(dots.index(0, 200), 0);
    EXPECT_EQ(dots.index(200, 200), 2);
    EXPECT_EQ(dots.index(-40, 200), 0);
    EXPECT_EQ(dots.index(900, 200), 2);
    // 50 / 200 * 2 = 0.5 rounds up to level 1, while 49 gives 0.49 and stays at 0.
    EXPECT_EQ(dots.index(50, 200), 1); // exactly half way between two levels: the higher
    EXPECT_EQ(dots.index(49, 200), 0);
    // A track without width, as before layout, must give the first level and not divide by zero.
    EXPECT_EQ(dots.index(100, 0), 0);
    // With nothing selected there is no level to step from, so both directions land on the first
    // one.
    EXPECT_EQ(dots.stepUp(), 0);
    EXPECT_EQ(dots.stepDown(), 0);
    EXPECT_EQ(dots.accessibilityValue(), QStringLiteral("Default"));
    // Steps stop at the ends and do not wrap: up from 2 of three levels stays 2, and down from 0
    // stays 0.
    EXPECT_EQ((EffortDots{3, 2}.stepUp()), 2);
    EXPECT_EQ((EffortDots{3, 0}.stepDown()), 0);
    EXPECT_EQ((EffortDots{3, 1}.stepUp()), 2);
    // The spoken level counts from one, so index 1 reads as 2.
    EXPECT_EQ((EffortDots{3, 1}.accessibilityValue()), QStringLiteral("Level 2 of 3"));
}

TEST(EffortDotsTests, TheStaircaseLightsColumnsUpToTheLevel)
{
    const SRGB grey{0.5, 0.5, 0.5};
    // The stored selection is level 0 throughout, yet the calls below light different levels: the
    // third argument of dots() decides what is lit, not the selection.
    const EffortDots two{2, 0};
    // Two levels: seven columns of four dots.
    auto dots = two.dots(105, 28, 0, false, grey);
    // Dots come column by column, four to a column and bottom dot first, so column c and row k are
    // at index c * 4 + k. The checks below rely on this order.
    ASSERT_EQ(dots.size(), 7 * 4);
    EXPECT_DOUBLE_EQ(dots.at(0).x, 2.5);
    // The first and last columns are centred 2.5 inside the edges, leaving 105 - 5 = 100 to share
    // among six gaps, so the second column is at about 19.17.
    EXPECT_DOUBLE_EQ(dots.at(4).x, 2.5 + 100.0 / 6);
    // A height of 28 gives four rows of 7, and the bottom dot is centred half a row above the
    // lower edge, at 24.5, with y growing downwards.
    EXPECT_DOUBLE_EQ(dots.at(0).y, 28 - 0.5 * 7);
    EXPECT_DOUBLE_EQ(dots.at(0).diameter, 4.5);                                 // capped on a wide track
    // 35 / 7 columns is a step of 5, so the dot is 4 wide. At 105 the step is 15 and 0.8 of it
    // would be 12, which is why the cap of 4.5 applies above.
    EXPECT_DOUBLE_EQ(two.dots(35, 28, 0, false, grey).at(0).diameter, 0.8 * 5); // narrow: 0.8 of the step
    // Level 0 lights only the first column's bottom dot.
    EXPECT_EQ(dots.at(0).color, effortGray(false));
    EXPECT_DOUBLE_EQ(dots.at(0).opacity, 1);
    // Index 4 is the bottom dot of the second column: part of the staircase but beyond the level,
    // hence dim and not faint. Faint is for places outside the staircase.
    EXPECT_DOUBLE_EQ(dots.at(4).opacity, EffortDots::dimOpacity);
    // The first column has only its bottom dot; the last has all four.
    EXPECT_DOUBLE_EQ(dots.at(1).opacity, EffortDots::faintOpacity);
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(dots.at(6 * 4 + k).opacity, EffortDots::dimOpacity) << k;
    // Level 1 lights all seven columns, the last in the scale's last colour.
    dots = two.dots(105, 28, 1, false, grey);
    // Index 24 is the bottom dot of the seventh column, whose colour is the one colorAlong gives
    // at 1.
    EXPECT_EQ(dots.at(6 * 4).color, SRGB::fromRGB(0xEF9F27));
    EXPECT_DOUBLE_EQ(dots.at(6 * 4 + 3).opacity, 1);
    // Nothing selected: the shape stays, dimmed.
    dots = two.dots(105, 28, std::nullopt, false, grey);
    EXPECT_DOUBLE_EQ(dots.at(0).opacity, EffortDots::dimOpacity);
    EXPECT_DOUBLE_EQ(dots.at(1).opacity, EffortDots::faintOpacity);
}

// The %1 is filled in by effortOption. "Default" stands first among the choices, so a row's index
// is one more than the index of the dot for the same level.
const char *const effortJson =
    R"({"id":"effort","name":"Effort","category":"thought_level","type":"select","current_value":"%1",
        "options":[{"value":"default","name":"Default"},{"value":"low","name":"Low","description":"Quick"},
                   {"value":"medium","name":"Medium"},{"value":"high","name":"High"}]})";

ConfigOption effortOption(const QString &current)
{
    // The bytes from toUtf8() are a temporary that lives until the end of this full expression, so
    // the pointer stays valid for the whole call to option().
    return option(QString::fromLatin1(effortJson).arg(current).toUtf8().constData());
}

TEST(EffortPickerTests, LabelTooltipDotsAndRowsFollowTheCurrentValue)
{
    EffortPicker high(effortOption("high"));
    EXPECT_EQ(high.labelName(), QStringLiteral("High"));
    EXPECT_EQ(high.labelTone(), EffortTone::top());
    EXPECT_EQ(high.tooltip(), QStringLiteral("Effort: High"));
    EXPECT_EQ(high.dotCount(), 3);
    EXPECT_EQ(high.selectedDot(), 2);
    EXPECT_EQ(high.dotValue(0), QStringLiteral("low"));
    // The dots are 0 to 2, and an index past the last gives an empty optional.
    EXPECT_FALSE(high.dotValue(3));
    const auto rows = high.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).tone, EffortTone::neutral());
    EXPECT_EQ(rows.at(1).detail, QStringLiteral("Quick"));
    EXPECT_TRUE(rows.at(3).selected);
    // Choosing the value already in force must not send a request.
    EXPECT_FALSE(high.sends("high"));
    EXPECT_TRUE(high.sends("low"));

    EffortPicker byDefault(effortOption("default"));
    EXPECT_EQ(byDefault.labelName(), QStringLiteral("Default"));
    EXPECT_EQ(byDefault.labelTone(), EffortTone::neutral());
    // The default is a row but not a level, so it is marked in the list while no dot is selected.
    EXPECT_FALSE(byDefault.selectedDot());
    EXPECT_TRUE(byDefault.rows().at(0).selected);

    EffortPicker unknown(effortOption("extreme"));
    // A value that is not among the choices falls back to the option's own name for the label,
    // while the tooltip says Default.
    EXPECT_EQ(unknown.labelName(), QStringLiteral("Effort"));
    EXPECT_EQ(unknown.tooltip(), QStringLiteral("Effort: Default"));

    // A value that is no text (an object) marks nothing and any choice sends.
    EffortPicker object(option(
        R"({"id":"e","name":"Effort","type":"s","current_value":{"a":1},"options":[{"value":"low","name":"Low"},{"value":"high","name":"High"}]})"));
    EXPECT_FALSE(object.selectedDot());
    EXPECT_TRUE(object.sends("low"));
    EXPECT_TRUE(object.sends("high"));

    // A single level shows no dots.
    EXPECT_EQ(
        EffortPicker(
            option(R"({"id":"e","name":"E","type":"s","options":[{"value":"auto","name":"Auto"},{"value":"on","name":"On"}]})"))
            .dotCount(),
        0);
}

TEST(EffortPickerTests, ANumberFromTheDaemonMatchesItsChoiceWrittenAsText)
{
    // The current value is the JSON number 2, and it has to match both spellings, so the
    // comparison goes by numeric value and not by text.
    for (const char *written : {"2", "2.0"}) {
        const QString json = QStringLiteral(
                                 R"({"id":"budget","name":"Thinking","category":"thought_level","type":"number","current_value":2,
                "options":[{"value":"1","name":"Light"},{"value":"%1","name":"Deep"},{"value":"3","name":"Deepest"}]})")
                                 .arg(QString::fromLatin1(written));
        EffortPicker picker(option(json.toUtf8().constData()));
        EXPECT_EQ(picker.labelName(), QStringLiteral("Deep")) << written;
        EXPECT_EQ(picker.labelTone(), EffortTone::atLevel(1)) << written;
        EXPECT_EQ(picker.selectedDot(), 1) << written;
        EXPECT_TRUE(picker.rows().at(1).selected) << written;
        // The same numeric match holds for sending: with 2 in force, choosing "2.0" changes
        // nothing and sends nothing.
        EXPECT_FALSE(picker.sends(QString::fromLatin1(written))) << written;
        EXPECT_TRUE(picker.sends("3")) << written;
    }
}

TEST(EffortControlModelTests, AChoiceIsSentOnceAndTheCurrentOneNotAtAll)
{
    // Declared before the models because they are given its address, and locals are destroyed in
    // reverse order.
    FakeLink link;
    auto info = chatInfo();
    info.config = {effortOption("low")};
    SessionModel model(info, &link, false);
    EffortControlModel effort(&model);
    ASSERT_TRUE(effort.present());
    EXPECT_EQ(effort.tone(), QStringLiteral("level"));
    EXPECT_EQ(effort.toneColor().value("light").toString(), effortGray(false).hex());

    effort.chooseDot(0); // the current level
    // Row 0 is the default, so row 1 is "low", the same level as dot 0.
    effort.chooseRow(1); // the current row
    drain();
    EXPECT_TRUE(link.requests.isEmpty());

    effort.chooseDot(2);
    drain();
    ASSERT_EQ(link.requests.size(), 1);
    EXPECT_EQ(link.requests.at(0).method, QStringLiteral("session.set_config"));
    EXPECT_EQ(link.requests.at(0).params.value("option_id").toString(), QStringLiteral("effort"));
    EXPECT_EQ(link.requests.at(0).params.value("value").toString(), QStringLiteral("high"));

    // Without an effort option, or with an empty list, there is no control.
    info.config = {option(R"({"id":"effort","name":"Effort","category":"thought_level","type":"s","options":[]})")};
    // The control is not rebuilt: it has to follow the new info of the session it already watches.
    model.setInfo(info);
    EXPECT_FALSE(effort.present());
}

} // namespace
