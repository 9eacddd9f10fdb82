/*
 * Turns a choice's place among the effort levels into a tone, and a tone or a fraction of the
 * scale into a colour. effortChoices() sets the numbering that of() relies on, and the palette
 * feeds both the single tone colours and the scale that colorAlong() blends.
 */
#include "chat/controls/EffortTone.h"

#include <algorithm>
#include <cmath>

QList<ConfigOption::Choice> effortChoices(const QList<ConfigOption::Choice> &choices)
{
    QList<ConfigOption::Choice> out;
    for (const auto &choice : choices) {
        // Lower-casing serves this test alone; the kept choice has its own spelling and order.
        const QString value = choice.value.toLower();
        if (value != QLatin1String("default") && value != QLatin1String("auto"))
            out.append(choice);
    }
    return out;
}

const QList<AppearanceColor> &effortPalette()
{
    static const QList<AppearanceColor> palette{
        {SRGB::fromRGB(0x1D9E75), SRGB::fromRGB(0x5DCAA5)}, {SRGB::fromRGB(0x378ADD), SRGB::fromRGB(0x85B7EB)},
        {SRGB::fromRGB(0x7F77DD), SRGB::fromRGB(0xAFA9EC)}, {SRGB::fromRGB(0xD4537E), SRGB::fromRGB(0xED93B1)},
        {SRGB::fromRGB(0xD85A30), SRGB::fromRGB(0xE8835F)}, {SRGB::fromRGB(0xEF9F27), SRGB::fromRGB(0xF3B65A)},
    };
    return palette;
}

EffortTone EffortTone::of(const std::optional<QString> &value, const QList<ConfigOption::Choice> &choices)
{
    if (!value)
        return neutral();
    const auto levels = effortChoices(choices);
    for (qsizetype i = 0; i < levels.size(); ++i) {
        if (levels.at(i).value != *value)
            continue;
        // The size test keeps a lone level at 0 instead of top. With seven levels, positions 0 to
        // 4 keep their number, 5 is capped to 4 and 6 is top.
        if (levels.size() > 1 && i == levels.size() - 1)
            return top();
        return atLevel(int(std::min<qsizetype>(i, 4)));
    }
    return neutral();
}

SRGB effortGray(bool darkAppearance)
{
    // The system gray of the light and dark appearances.
    return darkAppearance ? SRGB::fromRGB(0x98989D) : SRGB::fromRGB(0x8E8E93);
}

std::optional<SRGB> EffortTone::color(bool darkAppearance) const
{
    switch (kind) {
    case Kind::neutral:
        return std::nullopt;
    case Kind::top:
        return effortPalette().at(3).in(darkAppearance);
    case Kind::level:
        break;
    }
    if (level <= 0)
        return effortGray(darkAppearance);
    // Gray takes level 0, so level 1 reads entry 0 and level 4 entry 3, the same colour as top.
    return effortPalette().at(std::min(level, 4) - 1).in(darkAppearance);
}

QString EffortTone::kindName() const
{
    switch (kind) {
    case Kind::level:
        return QStringLiteral("level");
    case Kind::top:
        return QStringLiteral("top");
    case Kind::neutral:
        break;
    }
    return QStringLiteral("neutral");
}

QList<SRGB> effortScale(bool darkAppearance)
{
    QList<SRGB> out{effortGray(darkAppearance)};
    for (const auto &colour : effortPalette())
        out.append(colour.in(darkAppearance));
    return out;
}

SRGB colorAlong(const QList<SRGB> &colors, double fraction)
{
    const qsizetype n = colors.size();
    if (n == 0)
        return SRGB{0.5, 0.5, 0.5};
    if (n == 1)
        return colors.first();
    const double p = fraction * double(n - 1);
    // The clamp keeps j + 1 inside the list. With seven colours, 0.25 gives p = 1.5 and blends
    // entries 1 and 2 equally; 1.0 gives p = 6, j = 5 and t = 1, which is the last colour.
    const qsizetype j = std::clamp<qsizetype>(qsizetype(std::trunc(p)), 0, n - 2);
    const double t = p - double(j);
    const SRGB &a = colors.at(j);
    const SRGB &b = colors.at(j + 1);
    return SRGB{a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}
