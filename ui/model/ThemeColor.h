#pragma once

// The colour themes the user picks: their stored form, display names and picker swatches.

#include <QList>
#include <QString>

#include <optional>

class Defaults;

// In picker order. Stored by the raw value, which is the case name.
enum class ThemeColor { neutral, fern, mint, gold, sage, ocean, plum, rose, sand };

// What a theme picker draws for a theme: a grey of a white level, one colour, or a linear
// gradient from the top leading corner to the bottom trailing corner through its colours.
struct ThemeSwatch {
    enum class Kind { grey, solid, gradient };
    Kind kind = Kind::solid;
    double whiteLevel = 0;
    QList<quint32> colors; // 0xRRGGBB

    bool operator==(const ThemeSwatch &) const = default;
};

namespace ThemeColors {
inline constexpr const char *defaultsKey = "theme.color";

const QList<ThemeColor> &all();
QString rawValue(ThemeColor color);
// No theme for a text that names no case.
std::optional<ThemeColor> fromRaw(const QString &raw);
// The raw value with its first letter capitalised.
QString title(ThemeColor color);
ThemeSwatch swatch(ThemeColor color);
// The stored "theme.color"; neutral when missing or naming no theme.
ThemeColor stored(const Defaults &defaults);
} // namespace ThemeColors
