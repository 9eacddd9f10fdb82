/*
 * Turns the sidebar's colour rules into values QML can use: single colours, or maps with named
 * keys. The methods keep no state, so a view must pass in the scheme, theme and base colours, and
 * its binding runs again when one of those changes.
 */
#include "app/sidebar/views/SidebarLook.h"

#include "app/sidebar/views/RowHighlight.h"
#include "ui/model/ThemeColor.h"
#include "ui/model/ThemePalette.h"

#include <QVariantList>

SidebarLook::SidebarLook(QObject *parent) : QObject(parent) {}

QColor SidebarLook::color(const QString &name, bool dark, const QColor &accent, const QColor &secondary) const
{
    if (name == QLatin1String("orange"))
        return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
    if (name == QLatin1String("red"))
        return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
    if (name == QLatin1String("green"))
        return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x34, 0xc7, 0x59);
    if (name == QLatin1String("secondary"))
        return secondary;
    // "tint" has no test of its own: it ends here, as does any name not matched above.
    return accent;
}

QVariantMap SidebarLook::highlight(bool lit, bool selected, const QString &theme, bool dark, const QColor &primary) const
{
    // A theme name that is not recognised counts as neutral. A hovered, unselected row in the dark
    // scheme gets the primary colour at 0.08 alpha, opacity 1 and an empty gradient.
    const RowHighlight h = RowHighlight::make(lit, selected, ThemeColors::fromRaw(theme).value_or(ThemeColor::neutral), dark,
                                              primary);
    // Each stop is wrapped as a variant so that QML gets a plain list; an empty one means that
    // fill is to be used.
    QVariantList gradient;
    for (const QColor &stop : h.gradient)
        gradient << stop;
    return {{QStringLiteral("opacity"), h.opacity},
            {QStringLiteral("fill"), h.fill},
            {QStringLiteral("gradient"), gradient},
            {QStringLiteral("onAccentText"), h.onAccentText},
            {QStringLiteral("onAccent"), h.onAccent}};
}

QColor SidebarLook::faded(const QColor &color, double opacity) const
{
    QColor out = color;
    // Scales the colour's own alpha instead of replacing it: 0.5 faded by 0.5 gives 0.25.
    out.setAlphaF(float(color.alphaF() * opacity));
    return out;
}

QVariantMap SidebarLook::avatar(const QString &theme, bool dark) const
{
    // This fromRgb ignores the alpha byte and gives an opaque colour, so palette values need only
    // red, green and blue.
    const auto rgb = [](quint32 value) { return QColor::fromRgb(QRgb(value)); };
    const auto palette = ThemePalette::make(dark, ThemeColors::fromRaw(theme).value_or(ThemeColor::neutral));
    if (!palette)
        return {{QStringLiteral("colors"), QVariantList{QColor(122, 166, 63), QColor(39, 165, 81), QColor(27, 163, 155)}},
                {QStringLiteral("onAvatar"), QColor(Qt::white)}};
    QVariantList colors;
    for (quint32 value : palette->avatar)
        colors << rgb(value);
    return {{QStringLiteral("colors"), colors}, {QStringLiteral("onAvatar"), rgb(palette->onAvatar)}};
}
