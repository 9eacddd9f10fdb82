// Drawing wrens: the palette's fixed roles, the key grid's layers and offsets, dark edges, and
// pixel-exact pictures of a small fixture.

#include "chat/looks/WrenRender.h"

#include <gtest/gtest.h>

using namespace PixelWren;

namespace {

const RGB black{0, 0, 0};
const RGB white{255, 255, 255};

Sprite fixture()
{
    // A 4 × 4 wren: an outlined body with an eye, a tail pose, a layer and one hat.
    Sprite sprite = Sprite::decode(R"({
        "size": 4,
        "colors": {"b": "#ff0000", "q": "00ff00", "bad": "#12345", "x": "nothex", "k": "#1e1c1a"},
        "base": ["....", ".me.", ".oo.", "...."],
        "tail": {"body": [".....", ".me.", ".oo.", "...."], "default": "up",
                 "poses": {"up": {"x": 3, "y": 0, "rows": ["b"]}, "down": {"x": 3, "y": 3, "rows": ["b"]}}},
        "layers": {"beak": {"x": 3, "y": 1, "rows": ["q"]}},
        "groups": [{"id": "hat"}],
        "accessories": {"hat": {"cap": {"title": "Cap", "x": 1, "y": 0, "rows": ["bb"]}}},
        "marks": {"dot": ["b.", "bbb"]},
        "states": {"idle": [{"ms": 100}, {"ms": 100, "layers": ["beak", "missing"], "tail": "nope", "dy": 1}]},
        "dark": {"colors": {"m": "#0000ff"}, "edge": {"mix": {"o": 0.5}, "min_contrast": 1}}
    })");
    return sprite;
}

} // namespace

TEST(WrenPalette, SetsTheBodyRolesAndPicksTheEyeByContrast)
{
    Sprite sprite = Sprite::fallback();
    const struct {
        RGB mid;
        QMap<QString, QString> colors;
        RGB eye;
    } eyes[] = {
        {{200, 200, 200}, {}, {30, 28, 26}},
        {{40, 40, 40}, {}, white},
        {{40, 40, 40}, {{"w", "#abcdef"}}, {0xab, 0xcd, 0xef}},
        {{200, 200, 200}, {{"k", "#010203"}, {"e", "#ffffff"}}, {1, 2, 3}},
    };
    for (const auto &c : eyes) {
        sprite.colors = c.colors;
        EXPECT_EQ(palette(sprite, Body{c.mid, black}, false).value('e'), c.eye);
    }
    sprite.colors = {{"m", "#123456"}, {"h", "#123456"}};
    const Palette onBlack = palette(sprite, Body{black, white}, false);
    EXPECT_EQ(onBlack.value('h'), (RGB{89, 89, 89})) << "the table's value is replaced";
    EXPECT_EQ(onBlack.value('m'), black);
    EXPECT_EQ(onBlack.value('o'), white);
    EXPECT_EQ(onBlack.value('O'), white);
    EXPECT_EQ(palette(sprite, Body{white, white}, false).value('h'), white);
    // Halves round to even.
    EXPECT_EQ(palette(sprite, Body{{10, 10, 10}, {11, 11, 11}}, false).value('s'), (RGB{10, 10, 10}));
    EXPECT_EQ(palette(sprite, Body{{11, 11, 11}, {12, 12, 12}}, false).value('s'), (RGB{12, 12, 12}));
}

TEST(WrenPalette, ReadsColourTextsStrictly)
{
    const Palette p = palette(fixture(), Body{}, false);
    EXPECT_EQ(p.value('b'), (RGB{255, 0, 0}));
    EXPECT_EQ(p.value('q'), (RGB{0, 255, 0})) << "the # is optional";
    EXPECT_EQ(parseColor("1E1C1A"), parseColor("#1e1c1a"));
    EXPECT_FALSE(p.contains('x'));
    EXPECT_FALSE(parseColor("#12345"));
    EXPECT_FALSE(parseColor("word"));
    EXPECT_FALSE(parseColor("+12345"));
    // The dark table replaces the body colour in dark appearance only.
    EXPECT_EQ(palette(fixture(), Body{white, black}, true).value('m'), (RGB{0, 0, 255}));
    EXPECT_EQ(palette(fixture(), Body{white, black}, false).value('m'), white);
}

TEST(WrenGrid, StacksPoseBodyLayersAndItemsThenShifts)
{
    const Sprite sprite = fixture();
    const auto frames = sprite.frames(State::idle);
    // No frame: the default pose, the body and the hat.
    EXPECT_EQ(grid(sprite, {{"hat", "cap"}}, nullptr),
              QByteArray(".bbb"
                         ".me."
                         ".oo."
                         "....",
                         16)
                  .replace('.', '\0'));
    // Second frame: an unknown pose falls back to the default, the beak layer (the unknown one is
    // skipped), and everything one row down; the bottom row is lost.
    EXPECT_EQ(grid(sprite, {}, &frames.at(1)),
              QByteArray("...."
                         "...b"
                         ".meq"
                         ".oo.",
                         16)
                  .replace('.', '\0'));
    // An item of a group not in the draw order, or missing from it, draws nothing.
    Sprite other = sprite;
    other.drawOrder.clear();
    EXPECT_EQ(grid(other, {{"hat", "cap"}}, nullptr), grid(sprite, {}, nullptr));
    EXPECT_EQ(grid(sprite, {{"hat", "crown"}}, nullptr), grid(sprite, {}, nullptr));
    Sprite noDefault = sprite;
    noDefault.tail->defaultPose = "gone";
    EXPECT_EQ(grid(noDefault, {}, nullptr).at(3), '\0') << "no pose at all";
}

TEST(WrenGrid, PaintedBoundsCoverThePaintedPixelsOrTheWholeGrid)
{
    EXPECT_EQ(paintedBounds(fixture(), {}), (Bounds{1, 0, 3, 2}));
    EXPECT_EQ(paintedBounds(Sprite::fallback(), {}), (Bounds{0, 0, 23, 23}));
}

TEST(WrenEdges, LightenEdgeCellsFromTheirNeighboursUntilTheyStandOut)
{
    // Row 0: an edge cell "o" between two body cells; row 2: a lone edge cell.
    const KeyGrid keys("mom"
                       "..."
                       "o..",
                       9);
    ColorGrid colors(9);
    colors[0] = RGB{100, 0, 0};
    colors[2] = RGB{0, 100, 0};
    const ColorGrid out = edgeColors(keys, colors, {{"o", 0.5}}, RGB{10, 20, 30}, 3, 1);
    EXPECT_EQ(out[1], (RGB{152, 152, 128})) << "the mean (50, 50, 0) half-way to white, halves to even";
    EXPECT_EQ(out[6], (RGB{132, 138, 142})) << "no neighbour counts: the fallback, lightened";
    EXPECT_EQ(out[0], colors[0]);
    // Mix 0 and a base that already stands out: unchanged. A high minimum raises the mix.
    EXPECT_EQ(edgeColors(keys, colors, {{"o", 0}}, white, 3, 1)[6], white);
    const RGB raised = *edgeColors(keys, colors, {{"o", 0}}, black, 3, 5)[6];
    EXPECT_GT(raised.red, 0);
    EXPECT_GE((luminance(raised) + 0.05) / 0.05, 5);
}

TEST(WrenImage, DrawsPixelExactBlocksAtTheScale)
{
    const Sprite sprite = fixture();
    const auto image = drawFrame(sprite, Body{{200, 200, 200}, {0, 0, 128}}, {{"hat", "cap"}}, State::idle, 0, 2, false);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 8);
    ASSERT_EQ(image->height, 8);
    const RGB red{255, 0, 0}, mid{200, 200, 200}, deep{0, 0, 128}, eye{30, 28, 26};
    const std::optional<RGB> expected[4][4] = {{std::nullopt, red, red, red},
                                               {std::nullopt, mid, eye, std::nullopt},
                                               {std::nullopt, deep, deep, std::nullopt},
                                               {std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const auto &cell = expected[y / 2][x / 2];
            EXPECT_EQ(image->alphaAt(x, y), cell ? 255 : 0) << x << "," << y;
            if (cell) {
                EXPECT_EQ(image->rgbAt(x, y), *cell) << x << "," << y;
            }
        }
    // Past the last frame is the last; its dy is applied after the colours; scale 0 is 1.
    const auto last = drawFrame(sprite, Body{{200, 200, 200}, {0, 0, 128}}, {}, State::idle, 99, 0, false);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width, 4);
    EXPECT_EQ(last->alphaAt(3, 0), 0);
    EXPECT_EQ(last->rgbAt(3, 1), red);
    EXPECT_EQ(last->rgbAt(3, 2), (RGB{0, 255, 0}));
    EXPECT_FALSE(makeImage(ColorGrid(4), 2, 2, maxScale + 1)) << "sizes are capped";
}

TEST(WrenImage, DarkAppearanceUsesDarkColoursAndEdges)
{
    const auto dark = drawFrame(fixture(), Body{{200, 200, 200}, {0, 0, 0}}, {}, State::idle, 0, 1, true);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->rgbAt(1, 1), (RGB{0, 0, 255}));
    // The edge at (1, 2) has the dark body above it: half-way from blue to white.
    EXPECT_EQ(dark->rgbAt(1, 2), (RGB{128, 128, 255}));
}

TEST(WrenMarks, AreAsWideAsTheLongestRowAndUseTheTableOnly)
{
    const Sprite sprite = fixture();
    EXPECT_EQ(markSize(sprite, "dot"), qMakePair(3, 2));
    EXPECT_EQ(markSize(sprite, "none"), qMakePair(0, 0));
    const auto mark = markImage(sprite, "dot", 1);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->rgbAt(0, 0), (RGB{255, 0, 0}));
    EXPECT_EQ(mark->alphaAt(1, 0), 0);
    EXPECT_EQ(mark->alphaAt(2, 0), 0) << "past the shorter row";
    EXPECT_EQ(mark->alphaAt(2, 1), 255);
    EXPECT_FALSE(markImage(sprite, "none", 2));
}

TEST(WrenColours, ConvertUnitColoursRoundedAndClamped)
{
    EXPECT_EQ(rgbKey(1, 0.5, 0), (RGB{255, 128, 0}));
    EXPECT_EQ(rgbKey(2, -1, std::nan("")), (RGB{255, 0, 0}));
    EXPECT_DOUBLE_EQ(unit(RGB{255, 0, 51}).blue, 0.2);
}
