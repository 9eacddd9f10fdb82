/*
 * Pins the theme model without opening a window: the stored names of colours and appearances, the
 * palette of each colour in light and dark, and the looks derived from them. A stored string
 * becomes a ThemeColor, ThemePalette::make turns that and the dark flag into a palette, and
 * Surfaces and ThemedStyles choose fields from the palette. Neutral has no palette, so the surface
 * and style tests treat it apart, expecting system colours or a few fixed dark ones. Expected
 * colours are written as 0xRRGGBB numbers, so a deliberate change to the palette table has to be
 * repeated here.
 */
#include "ui/model/Surface.h"
#include "ui/model/ThemeAppearance.h"
#include "ui/model/ThemeColor.h"
#include "ui/model/ThemePalette.h"
#include "ui/model/ThemedStyles.h"

#include "core/Defaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// The colours that have a palette, which is all of them but neutral. The loops below rely on that,
// since palette() records a failure for neutral.
const QList<ThemeColor> themed{ThemeColor::fern,  ThemeColor::mint, ThemeColor::gold, ThemeColor::sage,
                               ThemeColor::ocean, ThemeColor::plum, ThemeColor::rose, ThemeColor::sand};

// Unwraps a palette that is expected to exist. EXPECT is used because ASSERT can only stand in a
// function returning void; when there is no palette the failure is recorded and the caller goes on
// with a default one.
ThemePalette palette(bool dark, ThemeColor color)
{
    const auto made = ThemePalette::make(dark, color);
    EXPECT_TRUE(made.has_value());
    return made.value_or(ThemePalette{});
}

// The raw values are what the settings hold, so respelling one would make an existing choice
// unreadable and drop it to the default. The joined strings pin the order of all() along with the
// spelling.
TEST(ThemeColor, StoredFormTitlesAndOrder)
{
    QStringList raws, titles;
    for (ThemeColor color : ThemeColors::all()) {
        raws << ThemeColors::rawValue(color);
        titles << ThemeColors::title(color);
        EXPECT_EQ(ThemeColors::fromRaw(ThemeColors::rawValue(color)), color);
    }
    EXPECT_EQ(raws.join(u','), QStringLiteral("neutral,fern,mint,gold,sage,ocean,plum,rose,sand"));
    EXPECT_EQ(titles.join(u','), QStringLiteral("Neutral,Fern,Mint,Gold,Sage,Ocean,Plum,Rose,Sand"));
    // Matching is exact: the title "Fern" and " fern" with a leading space are refused, just like
    // the unknown "blue".
    for (const char *bad : {"blue", "Fern", "", " fern"})
        EXPECT_FALSE(ThemeColors::fromRaw(QString::fromLatin1(bad))) << bad;

    QStringList appearances;
    for (ThemeAppearance appearance : ThemeAppearances::all())
        appearances << ThemeAppearances::rawValue(appearance);
    EXPECT_EQ(appearances.join(u','), QStringLiteral("auto,light,dark"));
    // The stored word for following the system is "auto"; "system" is not accepted as another
    // spelling.
    EXPECT_FALSE(ThemeAppearances::fromRaw(QStringLiteral("system")));
}

TEST(ThemeColor, StoredValuesFallBackToTheDefaults)
{
    QTemporaryDir dir;
    // A file in a new temporary directory, so the first two reads find nothing stored.
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_EQ(ThemeColors::stored(defaults), ThemeColor::neutral);
    EXPECT_EQ(ThemeAppearances::stored(defaults), ThemeAppearance::automatic);

    defaults.setString(QStringLiteral("theme.color"), QStringLiteral("blue"));
    defaults.setString(QStringLiteral("theme.appearance"), QStringLiteral("system"));
    EXPECT_EQ(ThemeColors::stored(defaults), ThemeColor::neutral);
    EXPECT_EQ(ThemeAppearances::stored(defaults), ThemeAppearance::automatic);

    // A value of the wrong JSON type is treated like an unknown name and gives neutral, not the
    // colour at index 3.
    defaults.setValue(QStringLiteral("theme.color"), 3);
    EXPECT_EQ(ThemeColors::stored(defaults), ThemeColor::neutral);

    defaults.setString(QStringLiteral("theme.color"), QStringLiteral("plum"));
    defaults.setString(QStringLiteral("theme.appearance"), QStringLiteral("dark"));
    EXPECT_EQ(ThemeColors::stored(defaults), ThemeColor::plum);
    EXPECT_EQ(ThemeAppearances::stored(defaults), ThemeAppearance::dark);
}

// The second argument is whether the system is dark. It counts for automatic alone; light and dark
// ignore it.
TEST(ThemeAppearance, DarkFollowsTheSystemOnlyOnAuto)
{
    EXPECT_TRUE(ThemeAppearances::isDark(ThemeAppearance::automatic, true));
    EXPECT_FALSE(ThemeAppearances::isDark(ThemeAppearance::automatic, false));
    EXPECT_FALSE(ThemeAppearances::isDark(ThemeAppearance::light, true));
    EXPECT_TRUE(ThemeAppearances::isDark(ThemeAppearance::dark, false));
}

TEST(ThemeColor, Swatches)
{
    // A grey swatch carries its level, here 0.56, and no colours. The other kinds leave the level
    // at 0 and carry one colour when solid or three when a gradient.
    EXPECT_EQ(ThemeColors::swatch(ThemeColor::neutral), (ThemeSwatch{ThemeSwatch::Kind::grey, 0.56, {}}));
    EXPECT_EQ(ThemeColors::swatch(ThemeColor::fern).colors, QList<quint32>{0x27A551});
    EXPECT_EQ(ThemeColors::swatch(ThemeColor::mint),
              (ThemeSwatch{ThemeSwatch::Kind::gradient, 0, {0x7AA63F, 0x27A551, 0x1BA39B}}));
    const QList<std::pair<ThemeColor, quint32>> solid{{ThemeColor::gold, 0xE0A526},  {ThemeColor::sage, 0x8FA46F},
                                                      {ThemeColor::ocean, 0x2F7FC1}, {ThemeColor::plum, 0x8E5BB5},
                                                      {ThemeColor::rose, 0xD4506E},  {ThemeColor::sand, 0xC4744A}};
    for (const auto &[color, rgb] : solid)
        EXPECT_EQ(ThemeColors::swatch(color), (ThemeSwatch{ThemeSwatch::Kind::solid, 0, {rgb}}));
    // The swatch is its own colour, not the palette's accent.
    EXPECT_NE(palette(false, ThemeColor::ocean).accent, 0x2F7FC1u);
}

// An empty result is how callers learn that they must use the system's colours instead.
TEST(ThemePalette, NeutralHasNone)
{
    EXPECT_FALSE(ThemePalette::make(false, ThemeColor::neutral));
    EXPECT_FALSE(ThemePalette::make(true, ThemeColor::neutral));
}

// Samples from the palette table, chosen across colours, schemes and fields, so that a slip in one
// entry or a swap of light and dark is likely to show.
TEST(ThemePalette, SpotValues)
{
    const ThemePalette fernLight = palette(false, ThemeColor::fern);
    EXPECT_EQ(fernLight.accentFill, 0x1D7F3Eu);
    EXPECT_EQ(fernLight.onAccent, 0xFFFFFFu);
    EXPECT_EQ(fernLight.window, 0xF4F6EFu);
    EXPECT_EQ(fernLight.raised, 0xFEFEFCu);
    EXPECT_EQ(palette(true, ThemeColor::fern).window, 0x141814u);

    const ThemePalette sageLight = palette(false, ThemeColor::sage);
    // accentFill is optional. Sage has none in light, yet accentFillOrAccent still has to give a
    // usable colour.
    EXPECT_FALSE(sageLight.accentFill);
    EXPECT_EQ(sageLight.accentFillOrAccent(), 0x8F5C05u);

    const ThemePalette sageDark = palette(true, ThemeColor::sage);
    EXPECT_EQ(sageDark.accent, 0xE0A526u);
    EXPECT_EQ(sageDark.control, 0x8F5C05u);

    const ThemePalette mintDark = palette(true, ThemeColor::mint);
    // The selection is dereferenced on the next line, so the test must stop here if it is empty.
    ASSERT_TRUE(mintDark.selection);
    // The same three colours, in the same order, as mint's gradient swatch.
    EXPECT_EQ(*mintDark.selection, (std::array<quint32, 3>{0x7AA63F, 0x27A551, 0x1BA39B}));
    EXPECT_EQ(mintDark.control, 0x12843Eu);

    EXPECT_EQ(palette(false, ThemeColor::ocean).accent, 0x1B68A8u);
    EXPECT_EQ(palette(true, ThemeColor::plum).text, 0xEFE9F3u);
    EXPECT_EQ(palette(false, ThemeColor::rose).secondaryText, 0x6A5558u);
    EXPECT_EQ(palette(true, ThemeColor::sand).onAccent, 0x1E130Cu);
}

// The patterns of the table, each checkable on its own.
TEST(ThemePalette, TablePatterns)
{
    // Fern and gold share the five surfaces compared here in both schemes and differ in bubble and
    // accent. Editing one of those surfaces for fern means editing it for gold as well.
    for (bool dark : {false, true}) {
        const ThemePalette fern = palette(dark, ThemeColor::fern);
        const ThemePalette gold = palette(dark, ThemeColor::gold);
        EXPECT_EQ(std::tie(fern.window, fern.sidebar, fern.card, fern.raised, fern.separator),
                  std::tie(gold.window, gold.sidebar, gold.card, gold.raised, gold.separator));
        EXPECT_NE(fern.bubble, gold.bubble);
        EXPECT_NE(fern.accent, gold.accent);
    }
    for (ThemeColor color : themed) {
        const ThemePalette light = palette(false, color);
        const ThemePalette dark = palette(true, color);
        // Adds the colour's name to any failure in this pass, since the checks below do not print
        // it themselves.
        SCOPED_TRACE(qPrintable(ThemeColors::rawValue(color)));
        // Avatars do not depend on the scheme, so they keep their colours when the app turns dark.
        EXPECT_EQ(light.avatar, dark.avatar);
        EXPECT_EQ(light.onAvatar, dark.onAvatar);
        // Comparing has_value() with the condition checks both ways: mint must have a selection,
        // and no other colour may have one.
        EXPECT_EQ(light.selection.has_value(), color == ThemeColor::mint);
        EXPECT_EQ(dark.selection.has_value(), color == ThemeColor::mint);
        if (light.selection) {
            EXPECT_EQ(*light.selection, light.avatar);
        }
        // Light palettes leave control empty and dark ones set it, so code that needs a control
        // colour must cope with an empty field.
        EXPECT_FALSE(light.control);
        EXPECT_TRUE(dark.control);
        // Three colours have their own fill in light, but only mint keeps one in dark.
        const bool lightFill = color == ThemeColor::fern || color == ThemeColor::mint || color == ThemeColor::gold;
        EXPECT_EQ(light.accentFill.has_value(), lightFill);
        EXPECT_EQ(dark.accentFill.has_value(), color == ThemeColor::mint);
        EXPECT_NE(light, dark);
    }
}

TEST(Surface, ThemedSurfacesAreTheirPaletteFields)
{
    using S = SurfaceStyle;
    // Surface names and palette fields do not always match: field is drawn with the palette's
    // raised colour, and canvas with its window colour.
    EXPECT_EQ(Surfaces::resolve(Surface::field, ThemeColor::fern, false), S::color(0xFEFEFC));
    EXPECT_EQ(Surfaces::resolve(Surface::canvas, ThemeColor::fern, false), S::color(0xF4F6EF));
    EXPECT_EQ(Surfaces::resolve(Surface::canvas, ThemeColor::fern, true), S::color(0x141814));
    // Sage has no accentFill in either scheme, so this surface falls back: 0x8F5C05 in light, and
    // in dark 0xE0A526, the dark accent.
    EXPECT_EQ(Surfaces::resolve(Surface::accentFill, ThemeColor::sage, false), S::color(0x8F5C05));
    EXPECT_EQ(Surfaces::resolve(Surface::accentFill, ThemeColor::sage, true), S::color(0xE0A526));
    EXPECT_EQ(Surfaces::resolve(Surface::control, ThemeColor::sage, true), S::color(0x8F5C05));
    EXPECT_EQ(Surfaces::resolve(Surface::control, ThemeColor::sage, false), S::color(0x8F5C05));
    EXPECT_EQ(Surfaces::resolve(Surface::control, ThemeColor::mint, true), S::color(0x12843E));
    EXPECT_EQ(Surfaces::resolve(Surface::control, ThemeColor::fern, false), S::color(0x1A7639));
    for (ThemeColor color : themed)
        for (bool dark : {false, true}) {
            // Eight colours in two schemes, 16 palettes in all. Page and terminal both take the
            // window colour, so changing that field moves both.
            const ThemePalette p = palette(dark, color);
            EXPECT_EQ(Surfaces::resolve(Surface::page, color, dark), S::color(p.window));
            EXPECT_EQ(Surfaces::resolve(Surface::terminal, color, dark), S::color(p.window));
            EXPECT_EQ(Surfaces::resolve(Surface::bubble, color, dark), S::color(p.bubble));
            EXPECT_EQ(Surfaces::resolve(Surface::separator, color, dark), S::color(p.separator));
            EXPECT_EQ(Surfaces::resolve(Surface::onAccent, color, dark), S::color(p.onAccent));
            EXPECT_EQ(Surfaces::resolve(Surface::sidebar, color, dark), S::color(p.sidebar));
            EXPECT_EQ(Surfaces::resolve(Surface::card, color, dark), S::color(p.card));
        }
}

TEST(Surface, NeutralFallsBackToTheSystem)
{
    using K = SurfaceStyle::Kind;
    // The dark style comes before the light one. Both have the same type, so the compiler would
    // not notice a row filled in the wrong order.
    struct Row {
        Surface surface;
        SurfaceStyle dark;
        SurfaceStyle light;
    };
    // Without a palette, only canvas, field and card differ between the schemes: dark uses fixed
    // colours, light is clear or a system background. The other rows expect the same style twice
    // and leave the scheme to the system colour behind it.
    const QList<Row> rows{
        {Surface::canvas, SurfaceStyle::color(0x121214), SurfaceStyle::of(K::clear)},
        {Surface::page, SurfaceStyle::of(K::systemBackground), SurfaceStyle::of(K::systemBackground)},
        {Surface::field, SurfaceStyle::color(0x1C1C1F), SurfaceStyle::of(K::systemBackground)},
        {Surface::card, SurfaceStyle::color(0x1A1A1D), SurfaceStyle::of(K::secondarySystemBackground)},
        {Surface::bubble, SurfaceStyle::of(K::accent, 0.15), SurfaceStyle::of(K::accent, 0.15)},
        {Surface::sidebar, SurfaceStyle::of(K::clear), SurfaceStyle::of(K::clear)},
        {Surface::accentFill, SurfaceStyle::of(K::accent), SurfaceStyle::of(K::accent)},
        {Surface::onAccent, SurfaceStyle::of(K::white), SurfaceStyle::of(K::white)},
        {Surface::control, SurfaceStyle::of(K::accent), SurfaceStyle::of(K::accent)},
        {Surface::separator, SurfaceStyle::of(K::separator), SurfaceStyle::of(K::separator)},
        {Surface::terminal, SurfaceStyle::of(K::terminalBackground), SurfaceStyle::of(K::terminalBackground)},
    };
    for (const Row &row : rows) {
        // The row's number is printed because the failure would otherwise not tell which surface
        // was wrong.
        EXPECT_EQ(Surfaces::resolve(row.surface, ThemeColor::neutral, true), row.dark) << int(row.surface);
        EXPECT_EQ(Surfaces::resolve(row.surface, ThemeColor::neutral, false), row.light) << int(row.surface);
    }
}

TEST(Surface, WindowCanvasAndSidebarBackgrounds)
{
    using K = SurfaceStyle::Kind;
    SurfaceStyle plain = SurfaceStyle::of(K::windowBackground);
    // The arguments are dark, colour and increased contrast, whereas the canvas and sidebar calls
    // below take the colour first.
    EXPECT_EQ(Surfaces::windowBackground(false, ThemeColor::neutral, false), plain);
    // Contrast is passed on only where the system background is used, which is neutral in light.
    // Neutral in dark gives 0x121214 with or without it, and rose gives its plain window colour.
    plain.increasedContrast = true;
    EXPECT_EQ(Surfaces::windowBackground(false, ThemeColor::neutral, true), plain);
    EXPECT_EQ(Surfaces::windowBackground(true, ThemeColor::neutral, false), SurfaceStyle::color(0x121214));
    EXPECT_EQ(Surfaces::windowBackground(true, ThemeColor::neutral, true), SurfaceStyle::color(0x121214));
    EXPECT_EQ(Surfaces::windowBackground(false, ThemeColor::rose, true), SurfaceStyle::color(0xF7EFEF));

    // The flag says whether a background is painted in place of the scroll view's own. It is off
    // only for neutral in light, where the canvas is clear.
    EXPECT_EQ(Surfaces::canvasBackground(ThemeColor::neutral, false), (CanvasBackgroundLook{false, SurfaceStyle::of(K::clear)}));
    EXPECT_EQ(Surfaces::canvasBackground(ThemeColor::neutral, true), (CanvasBackgroundLook{true, SurfaceStyle::color(0x121214)}));
    EXPECT_EQ(Surfaces::canvasBackground(ThemeColor::fern, false), (CanvasBackgroundLook{true, SurfaceStyle::color(0xF4F6EF)}));

    SurfaceStyle ocean = SurfaceStyle::color(0xE4ECF0);
    // A themed sidebar tint is partly see-through, at 0.72, unlike the opaque sidebar surface.
    ocean.opacity = 0.72;
    EXPECT_EQ(Surfaces::sidebarTint(ThemeColor::ocean, false), ocean);
    EXPECT_EQ(Surfaces::sidebarTint(ThemeColor::neutral, true), SurfaceStyle::of(K::black, 0.38));
    // In light the neutral tint is black at opacity 0: invisible, but still a colour of the same
    // kind as the 0.38 used in dark.
    EXPECT_EQ(Surfaces::sidebarTint(ThemeColor::neutral, false), SurfaceStyle::of(K::black, 0));
}

TEST(ThemedStyles, PrimaryButtons)
{
    // After the colour come dark, destructive, window active and whether the button should take
    // Return. Neutral gives the default look even when Return is asked for.
    EXPECT_EQ(ThemedStyles::primaryButton(ThemeColor::neutral, false, false, true, true), PrimaryButtonLook{});
    // The look holds whether the theme styles the button, its tint, whether the label uses the
    // on-accent colour, and whether it takes Return. The tint is the accent fill, so sage below
    // shows its fallback 0x8F5C05.
    EXPECT_EQ(ThemedStyles::primaryButton(ThemeColor::fern, false, false, true, false),
              (PrimaryButtonLook{true, 0x1D7F3E, true, false}));
    EXPECT_EQ(ThemedStyles::primaryButton(ThemeColor::sage, false, false, true, true),
              (PrimaryButtonLook{true, 0x8F5C05, true, true}));
    // A destructive button keeps the system's look and gets no Return.
    EXPECT_EQ(ThemedStyles::primaryButton(ThemeColor::rose, false, true, true, true), PrimaryButtonLook{});
    // An inactive window: the label leaves the accent, the tint stays.
    EXPECT_EQ(ThemedStyles::primaryButton(ThemeColor::fern, false, false, false, true),
              (PrimaryButtonLook{true, 0x1D7F3E, false, true}));
    EXPECT_FALSE(ThemedStyles::confirmUsesPrimaryStyle(ThemeColor::neutral));
    EXPECT_TRUE(ThemedStyles::confirmUsesPrimaryStyle(ThemeColor::sand));
}

TEST(ThemedStyles, SegmentsAndAccent)
{
    // Segments use the control colour, not the accent fill: for fern in light that is 0x1A7639,
    // the value the control surface gives. Neutral returns nothing and leaves the tint to the
    // system.
    EXPECT_EQ(ThemedStyles::segmentsTint(ThemeColor::mint, true), 0x12843Eu);
    EXPECT_EQ(ThemedStyles::segmentsTint(ThemeColor::fern, false), 0x1A7639u);
    EXPECT_FALSE(ThemedStyles::segmentsTint(ThemeColor::neutral, false));
    // Unlike the segment tint, the accent is never empty for neutral: the app's own accent colour
    // takes the palette's place.
    EXPECT_EQ(ThemedStyles::accent(ThemeColor::neutral, true), ThemedStyles::appAccentColor);
    EXPECT_EQ(ThemedStyles::accent(ThemeColor::plum, true), 0xC79BEAu);
}

} // namespace
