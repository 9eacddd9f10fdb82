/*
 * Converts sRGB colours to and from hex text and OKLCH, and shifts them in lightness until they
 * reach a wanted luminance. Conversions run through linear light: decode() comes before the Oklab
 * matrices and encode() after the inverse ones. fitted() searches chroma with inGamut(),
 * darkened() and lightened() search lightness with fitted(), and keepingContrast() chooses between
 * those two. Nothing is shared between calls, so their order does not matter.
 */
#include "servers/SRGB.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

// The sRGB transfer curves.
double decode(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double encode(double x)
{
    // inGamut() lets through values down to -0.0001; without this they would encode to negative
    // components.
    if (x <= 0)
        x = 0;
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
}

bool linearInRange(double x)
{
    // The slack absorbs rounding in the matrices, which could otherwise refuse colours on the edge
    // of the gamut.
    return x >= -0.0001 && x <= 1.0001; // false for NaN too
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// One component as a byte for hex(): halves round away from zero. Out-of-range or non-finite
// components (which no constructor makes) are clamped so that the text stays two digits.
int byteOf(double component)
{
    const double scaled = component * 255.0;
    // The negated test also catches NaN, whose conversion to int is undefined. A component of 0.5
    // scales to 127.5 and becomes 128, "80" in hex.
    if (!(scaled > 0))
        return 0;
    return static_cast<int>(std::min(std::round(scaled), 255.0));
}

double hashable(double d)
{
    // 0.0 and -0.0 compare equal, so equal colours must not hash by the sign of a zero.
    return d == 0 ? 0.0 : d;
}

} // namespace

SRGB SRGB::fromRGB(quint32 rgb)
{
    return SRGB{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

std::optional<SRGB> SRGB::fromHex(const QString &text)
{
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return std::nullopt;
    quint32 value = 0;
    for (qsizetype i = 1; i < 7; ++i) {
        const int digit = hexDigit(text.at(i));
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    return fromRGB(value);
}

QString SRGB::hex() const
{
    return QString::asprintf("#%02x%02x%02x", byteOf(red), byteOf(green), byteOf(blue));
}

double SRGB::luminance() const
{
    return (0.2126 * decode(red) + 0.7152 * decode(green)) + 0.0722 * decode(blue);
}

OKLCH SRGB::oklch() const
{
    const double r = decode(red), g = decode(green), b = decode(blue);
    const double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
    const double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
    const double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
    const double l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
    const double L = 0.2104542553 * l_ + 0.793617785 * m_ - 0.0040720468 * s_;
    const double A = 1.9779984951 * l_ - 2.428592205 * m_ + 0.4505937099 * s_;
    const double B = 0.0259040371 * l_ + 0.7827717662 * m_ - 0.808675766 * s_;
    // atan2 gives -180 to 180 degrees, so -90 becomes 270. For greys A and B are almost zero and
    // the hue is mere rounding noise.
    double h = std::atan2(B, A) * 180 / pi;
    if (h < 0)
        h += 360;
    return OKLCH{L, std::sqrt(A * A + B * B), h};
}

std::optional<SRGB> SRGB::inGamut(double l, double c, double h)
{
    const double t = h * pi / 180;
    const double a = c * std::cos(t);
    const double b = c * std::sin(t);
    const double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = l - 0.0894841775 * a - 1.291485548 * b;
    const double L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;

    const double red = 4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S;
    if (!linearInRange(red))
        return std::nullopt;
    const double green = -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S;
    if (!linearInRange(green))
        return std::nullopt;
    const double blue = -0.0041960863 * L - 0.7034186147 * M + 1.707614701 * S;
    if (!linearInRange(blue))
        return std::nullopt;
    // Trims the overshoot that the tolerance admits above 1; encode() has already dealt with the
    // lower end.
    return SRGB{std::min(encode(red), 1.0), std::min(encode(green), 1.0), std::min(encode(blue), 1.0)};
}

SRGB SRGB::fitted(double l, double c, double h)
{
    if (const auto color = inGamut(l, c, h))
        return *color;
    double low = 0, high = c;
    // Each halving keeps a chroma that fits in low and one that does not in high. From 0.4 it
    // tries 0.2, then 0.1 or 0.3; 24 rounds narrow the gap to c / 2^24.
    for (int i = 0; i < 24; ++i) {
        const double mid = (high + low) * 0.5;
        if (inGamut(l, mid, h))
            low = mid;
        else
            high = mid;
    }
    // low may still be the untested 0. Even that fails for a lightness such as 1.2, which then
    // becomes white through the clamp below.
    if (const auto color = inGamut(l, low, h))
        return *color;
    const double grey = std::clamp(l, 0.0, 1.0);
    return SRGB{grey, grey, grey};
}

SRGB SRGB::darkened(double target) const
{
    if (!(luminance() > target))
        return *this;
    const OKLCH p = oklch();
    // The luminance is measured on the fitted colour because fitting may also reduce chroma. high
    // stays too bright, so low is the end to return.
    double low = 0, high = p.l;
    for (int i = 0; i < 30; ++i) {
        const double mid = (low + high) * 0.5;
        if (fitted(std::clamp(mid, 0.0, 1.0), p.c, p.h).luminance() > target)
            high = mid;
        else
            low = mid;
    }
    return fitted(std::clamp(low, 0.0, 1.0), p.c, p.h);
}

SRGB SRGB::lightened(double target) const
{
    if (!(luminance() < target))
        return *this;
    const OKLCH p = oklch();
    // Mirror of darkened(): dark stays below the target, so light is returned.
    double dark = p.l, light = 1;
    for (int i = 0; i < 30; ++i) {
        const double mid = (light + dark) * 0.5;
        if (fitted(std::clamp(mid, 0.0, 1.0), p.c, p.h).luminance() < target)
            dark = mid;
        else
            light = mid;
    }
    return fitted(std::clamp(light, 0.0, 1.0), p.c, p.h);
}

SRGB SRGB::keepingContrast(bool light) const
{
    // Luminance of the window background, and the luminance at which a colour reaches a contrast
    // ratio of 1.4 against it.
    const double background = light ? 0.92 : 0.022;
    const double y = luminance();
    const double ratio = (std::max(y, background) + 0.05) / (std::min(y, background) + 0.05);
    // On light, white has 1.05 / 0.97 = 1.08 and is darkened to 0.6429, where 0.97 / 0.6929 = 1.4.
    // On dark, black already has 0.072 / 0.05 = 1.44 and stays. Both targets derive from the
    // backgrounds above and must change with them.
    if (ratio < 1.4)
        return light ? darkened(0.6428571428571429) : lightened(0.0508);
    return *this;
}

size_t qHash(const SRGB &color, size_t seed) noexcept
{
    return qHashMulti(seed, hashable(color.red), hashable(color.green), hashable(color.blue));
}
