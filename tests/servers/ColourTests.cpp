/*
 * Checks colours held as three doubles on their way in from hex text, packed numbers and QColor,
 * through luminance and OKLCH, and back out. Results are compared exactly where bytes or an
 * unchanged colour are expected, and with a tolerance where floating-point maths lies between. The
 * later tests lean on the earlier ones: they measure fitted, darkened, lightened and
 * contrast-adjusted colours with luminance() and oklch(). The tests share a hue helper but no
 * state, so they can run in any order.
 */
#include "servers/SRGB.h"
#include "servers/views/ColorConversion.h"

#include "Printers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Measures the shorter way round the colour circle: 359 and 1 are 358 apart one way, so the answer
// is 2. A plain difference would fail colours whose hues lie on either side of 0.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

TEST(SRGB, HexTextIsReadStrictly)
{
    const SRGB expected{18 / 255.0, 152 / 255.0, 143 / 255.0};
    EXPECT_EQ(SRGB::fromHex(QStringLiteral("#12988f")), expected);
    EXPECT_EQ(SRGB::fromHex(QStringLiteral("#12988F")), expected);
    EXPECT_EQ(SRGB::fromHex(QStringLiteral("#000000")), (SRGB{0, 0, 0}));
    EXPECT_EQ(SRGB::fromHex(QStringLiteral("#FFFFFF")), (SRGB{1, 1, 1}));
    // Some of these would get past a loose parser: a full-width number sign, Arabic-Indic digits,
    // and "#-12988", which has the right length but carries a sign.
    for (const char16_t *bad : {u"12988f", u"#12988", u"#12988f0", u"#12988g", u" #12988f", u"#12988f ", u"#fff", u"", u"#",
                                u"##12988", u"\uFF0312988f", u"#\u0661\u0662988f", u"#-12988"})
        EXPECT_FALSE(SRGB::fromHex(QString::fromUtf16(bad)).has_value()) << qPrintable(QString::fromUtf16(bad));
}

TEST(SRGB, HexTextAndBytes)
{
    EXPECT_EQ((SRGB{18 / 255.0, 152 / 255.0, 143 / 255.0}).hex(), QStringLiteral("#12988f"));
    EXPECT_EQ((SRGB{0.5, 0, 1}).hex(), QStringLiteral("#8000ff")); // 127.5 rounds away from zero
    // The top byte of a packed number is ignored, so a value with alpha gives the same colour as
    // one without.
    EXPECT_EQ(SRGB::fromRGB(0x12988F), SRGB::fromRGB(0xFF12988F));
    for (quint32 rgb : {0x000000u, 0xFFFFFFu, 0x2CACACu, 0xF2B425u, 0x0A0B0Cu})
        EXPECT_EQ(SRGB::fromHex(SRGB::fromRGB(rgb).hex()), SRGB::fromRGB(rgb)) << rgb;
    // Components no constructor makes still give a well-formed text.
    EXPECT_EQ((SRGB{-1, 2, std::nan("")}).hex(), QStringLiteral("#00ff00"));
}

TEST(SRGB, LuminanceAndOklch)
{
    EXPECT_DOUBLE_EQ((SRGB{1, 1, 1}).luminance(), 1.0);
    EXPECT_DOUBLE_EQ((SRGB{0, 0, 0}).luminance(), 0.0);
    EXPECT_NEAR((SRGB{0.5, 0.5, 0.5}).luminance(), 0.21404, 1e-5);

    // Published Oklab values of the sRGB primaries.
    struct Case {
        SRGB color;
        double l, c, h;
    };
    for (const Case &c : {Case{{1, 0, 0}, 0.62796, 0.25768, 29.23}, Case{{0, 1, 0}, 0.86644, 0.29483, 142.50},
                          Case{{0, 0, 1}, 0.45201, 0.31321, 264.05}}) {
        const OKLCH p = c.color.oklch();
        EXPECT_NEAR(p.l, c.l, 1e-4);
        EXPECT_NEAR(p.c, c.c, 1e-4);
        EXPECT_NEAR(p.h, c.h, 1e-2);
    }
    // White has almost no chroma, so its hue is only rounding noise. The test therefore asks just
    // that it lies in the range from 0 up to 360.
    const OKLCH white = SRGB{1, 1, 1}.oklch();
    EXPECT_NEAR(white.l, 1.0, 1e-6);
    EXPECT_NEAR(white.c, 0.0, 1e-6);
    EXPECT_GE(white.h, 0.0);
    EXPECT_LT(white.h, 360.0);
}

TEST(SRGB, GamutAndFitting)
{
    for (double h : {0.0, 90.0, 200.0, 359.0, -30.0, 725.0}) {
        const auto white = SRGB::inGamut(1, 0, h);
        ASSERT_TRUE(white.has_value()) << h;
        EXPECT_EQ(white->hex(), QStringLiteral("#ffffff"));
        // The way back from OKLCH can land a hair off 1, so the component may fall slightly short
        // but must not exceed 1.
        EXPECT_LE(white->red, 1.0);
        EXPECT_GT(white->red, 0.999);
    }
    // Round trip through OKLCH lands on the colour again.
    for (quint32 rgb : {0x12988Fu, 0xE2487Cu, 0x7F8221u, 0x808080u}) {
        const SRGB color = SRGB::fromRGB(rgb);
        const OKLCH p = color.oklch();
        const auto back = SRGB::inGamut(p.l, p.c, p.h);
        ASSERT_TRUE(back.has_value()) << rgb;
        EXPECT_EQ(back->hex(), color.hex());
        // For a colour already in gamut, fitted() must change nothing and give exactly what
        // inGamut() gives.
        EXPECT_EQ(SRGB::fitted(p.l, p.c, p.h), *back);
    }
    for (double h = 0; h < 360; h += 15) {
        EXPECT_FALSE(SRGB::inGamut(0.5, 0.4, h).has_value()) << h;
        // Fitting keeps lightness and hue and gives up chroma. The lower bound of 0.05 catches a
        // fit that simply falls back to grey.
        const OKLCH fit = SRGB::fitted(0.5, 0.4, h).oklch();
        EXPECT_NEAR(fit.l, 0.5, 1e-3) << h;
        EXPECT_LT(fit.c, 0.4) << h;
        EXPECT_GT(fit.c, 0.05) << h;
        EXPECT_LT(hueDistance(fit.h, h), 0.5) << h;
    }
    // Lightness beyond the gamut leaves a grey of the lightness clamped.
    EXPECT_EQ(SRGB::fitted(1.5, 0.1, 30), (SRGB{1, 1, 1}));
    EXPECT_EQ(SRGB::fitted(-0.5, 0.1, 30), (SRGB{0, 0, 0}));
}

TEST(SRGB, MovingToALuminance)
{
    const SRGB blue = SRGB::fromRGB(0x2F7BDB);
    const double y = blue.luminance();
    // A colour already on the wanted side of the target, or exactly at it, comes back unchanged,
    // and so does one given NaN as its target.
    EXPECT_EQ(blue.darkened(y), blue);
    EXPECT_EQ(blue.darkened(y + 0.1), blue);
    EXPECT_EQ(blue.lightened(y), blue);
    EXPECT_EQ(blue.lightened(y - 0.1), blue);
    EXPECT_EQ(blue.darkened(std::nan("")), blue);

    const SRGB dark = blue.darkened(0.07);
    // The result may stop short of the target on one side only: at or below it when darkening, at
    // or above it when lightening. A contrast worked out from the target then still holds.
    EXPECT_LE(dark.luminance(), 0.07);
    EXPECT_GT(dark.luminance(), 0.069);
    EXPECT_LT(hueDistance(dark.oklch().h, blue.oklch().h), 1.0);

    const SRGB light = blue.lightened(0.6);
    EXPECT_GE(light.luminance(), 0.6);
    EXPECT_LT(light.luminance(), 0.601);
    EXPECT_LT(hueDistance(light.oklch().h, blue.oklch().h), 1.0);
}

TEST(SRGB, KeepingContrastWithTheWindow)
{
    const SRGB white{1, 1, 1};
    const SRGB onLight = white.keepingContrast(true);
    EXPECT_EQ(onLight.hex(), QStringLiteral("#d2d2d2"));
    // The limit is checked on the doubles, not on the hex text: d2 is 210 after rounding up, and
    // its luminance of about 0.644 is already over 9/14, about 0.643.
    EXPECT_LE(onLight.luminance(), 9.0 / 14.0);
    EXPECT_GT(onLight.luminance(), 9.0 / 14.0 - 1e-3);

    const SRGB black{0, 0, 0};
    EXPECT_EQ(black.keepingContrast(false), black); // ratio 1.44 against the dark window

    // A ratio of 1.44 for black puts the dark window near luminance 0.022. At 0.03 this blue
    // reaches only about 1.11, so it is lifted to 0.0508, where the ratio is about 1.4. Against
    // the light window it already stands out and stays as it is.
    const SRGB dim = SRGB::fromRGB(0x2F7BDB).darkened(0.03);
    ASSERT_NEAR(dim.luminance(), 0.03, 1e-3);
    const SRGB lifted = dim.keepingContrast(false);
    EXPECT_GE(lifted.luminance(), 0.0508);
    EXPECT_LT(hueDistance(lifted.oklch().h, dim.oklch().h), 1.0);
    EXPECT_EQ(dim.keepingContrast(true), dim);

    const double half = 0.7353569830524495; // encoded grey of luminance 0.5
    const SRGB mid{half, half, half};
    ASSERT_NEAR(mid.luminance(), 0.5, 1e-9);
    EXPECT_EQ(mid.keepingContrast(true), mid);
    EXPECT_EQ(mid.keepingContrast(false), mid);
}

TEST(SRGB, EqualityAndHash)
{
    // 0.0 and -0.0 compare equal though their bits differ, so they must hash alike, or equal
    // colours could be missed in a hash table.
    EXPECT_EQ(qHash(SRGB{0.0, 0.5, 1}), qHash(SRGB{-0.0, 0.5, 1}));
    EXPECT_EQ((SRGB{0.0, 0.5, 1}), (SRGB{-0.0, 0.5, 1}));
    const double nan = std::nan("");
    EXPECT_FALSE((SRGB{nan, 0, 0}) == (SRGB{nan, 0, 0}));
}

TEST(ColorConversion, DisplayColoursBecomeSRGB)
{
    const auto teal = srgbFromColor(QColor(0x12, 0x98, 0x8F));
    ASSERT_TRUE(teal.has_value());
    EXPECT_EQ(teal->hex(), QStringLiteral("#12988f"));

    // Other colour models convert through sRGB; alpha is ignored.
    const auto fromHsv = srgbFromColor(QColor::fromHsv(0, 255, 255, 10));
    ASSERT_TRUE(fromHsv.has_value());
    EXPECT_EQ(fromHsv->hex(), QStringLiteral("#ff0000"));
    const auto fromCmyk = srgbFromColor(QColor::fromCmykF(1, 0, 0, 0));
    ASSERT_TRUE(fromCmyk.has_value());
    EXPECT_EQ(fromCmyk->hex(), QStringLiteral("#00ffff"));

    // Wide components are clamped.
    const auto wide = srgbFromColor(QColor::fromRgbF(1.5f, -0.2f, 0.5f));
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->red, 1.0);
    EXPECT_EQ(wide->green, 0.0);
    EXPECT_NEAR(wide->blue, 0.5, 1e-6);

    // A default QColor is invalid and gives no value, so it can't be mistaken for black.
    EXPECT_FALSE(srgbFromColor(QColor()).has_value());
    EXPECT_EQ(colorFromSRGB(SRGB::fromRGB(0x12988F)), QColor(0x12, 0x98, 0x8F));
}

} // namespace
