#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// A point in the OKLCH form of the Oklab colour space: lightness (0 black, 1 white), chroma
// (0 for greys) and hue in degrees.
struct OKLCH {
    double l = 0;
    double c = 0;
    double h = 0;
};

// The app's own colour value: gamma-encoded sRGB components, normally within 0 to 1. There is no
// alpha; opacity belongs to whoever draws the colour. Every operation is a pure function.
struct SRGB {
    double red = 0;
    double green = 0;
    double blue = 0;

    // The colour of the three low bytes of 0xRRGGBB; the top byte is ignored.
    static SRGB fromRGB(quint32 rgb);
    // "#" followed by exactly six hexadecimal digits (either case); anything else is absent.
    static std::optional<SRGB> fromHex(const QString &text);

    // "#" and six lower-case hexadecimal digits.
    QString hex() const;
    // Relative luminance, 0 (black) to 1 (white).
    double luminance() const;
    OKLCH oklch() const;

    // The sRGB colour of an OKLCH point, or absent when it lies outside the sRGB gamut. The hue
    // needs no normalising.
    static std::optional<SRGB> inGamut(double l, double c, double h);
    // Always a colour: the point with its chroma reduced until it fits, or a grey.
    static SRGB fitted(double l, double c, double h);

    // Darkened along its OKLCH lightness until its luminance is at most `target`; unchanged when
    // it already is.
    SRGB darkened(double target) const;
    // Lightened along its OKLCH lightness until its luminance is at least `target`; unchanged
    // when it already is.
    SRGB lightened(double target) const;
    // Moved away from the window background (light or dark appearance) when it is too close to it.
    SRGB keepingContrast(bool light) const;

    // Components compare as numbers (a NaN never equals anything).
    bool operator==(const SRGB &) const = default;
};

size_t qHash(const SRGB &color, size_t seed = 0) noexcept;
