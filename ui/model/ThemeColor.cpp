/*
 * Lists the colour themes and gives each one its stored text, its title and the swatch a picker
 * draws. The raw value links these: fromRaw searches for it when a setting is read, and title is
 * built from it. The swatch colours are kept apart from the palettes, so changing one here leaves
 * the theme's own colours as they are.
 */
#include "ui/model/ThemeColor.h"

#include "core/Defaults.h"

namespace ThemeColors {

// The order here is the order fromRaw searches, and a theme missing from the list cannot be
// restored from the settings.
const QList<ThemeColor> &all()
{
    static const QList<ThemeColor> list{ThemeColor::neutral, ThemeColor::fern, ThemeColor::mint,
                                        ThemeColor::gold,    ThemeColor::sage, ThemeColor::ocean,
                                        ThemeColor::plum,    ThemeColor::rose, ThemeColor::sand};
    return list;
}

QString rawValue(ThemeColor color)
{
    switch (color) {
    case ThemeColor::neutral:
        return QStringLiteral("neutral");
    case ThemeColor::fern:
        return QStringLiteral("fern");
    case ThemeColor::mint:
        return QStringLiteral("mint");
    case ThemeColor::gold:
        return QStringLiteral("gold");
    case ThemeColor::sage:
        return QStringLiteral("sage");
    case ThemeColor::ocean:
        return QStringLiteral("ocean");
    case ThemeColor::plum:
        return QStringLiteral("plum");
    case ThemeColor::rose:
        return QStringLiteral("rose");
    case ThemeColor::sand:
        return QStringLiteral("sand");
    }
    return QStringLiteral("neutral");
}

std::optional<ThemeColor> fromRaw(const QString &raw)
{
    for (ThemeColor color : all())
        if (rawValue(color) == raw)
            return color;
    return std::nullopt;
}

QString title(ThemeColor color)
{
    // "fern" becomes "Fern". Changing a raw value therefore changes the title too, and a setting
    // saved under the old text falls back to neutral.
    const QString raw = rawValue(color);
    return raw.left(1).toUpper() + raw.mid(1);
}

ThemeSwatch swatch(ThemeColor color)
{
    // The white level is 0 because only the grey kind has a meaningful one; the colour list holds
    // exactly one entry.
    const auto solid = [](quint32 rgb) { return ThemeSwatch{ThemeSwatch::Kind::solid, 0, {rgb}}; };
    switch (color) {
    case ThemeColor::neutral:
        // A grey carries its level, between 0 and 1, and no colours, so code drawing it must not
        // read the first colour.
        return ThemeSwatch{ThemeSwatch::Kind::grey, 0.56, {}};
    case ThemeColor::fern:
        return solid(0x27A551); // the brand green
    case ThemeColor::mint:
        return ThemeSwatch{ThemeSwatch::Kind::gradient, 0, {0x7AA63F, 0x27A551, 0x1BA39B}};
    case ThemeColor::gold:
        return solid(0xE0A526);
    case ThemeColor::sage:
        return solid(0x8FA46F);
    case ThemeColor::ocean:
        return solid(0x2F7FC1);
    case ThemeColor::plum:
        return solid(0x8E5BB5);
    case ThemeColor::rose:
        return solid(0xD4506E);
    case ThemeColor::sand:
        return solid(0xC4744A);
    }
    return solid(0);
}

ThemeColor stored(const Defaults &defaults)
{
    if (const auto raw = defaults.stringValue(QString::fromLatin1(defaultsKey)))
        if (const auto color = fromRaw(*raw))
            return *color;
    return ThemeColor::neutral;
}

} // namespace ThemeColors
