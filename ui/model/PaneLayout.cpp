/*
 * Turns the three pane layouts into what menus, storage and icons need, with the order in all() as
 * the shared base: list position gives the shortcut digit, and fromRaw and others walk the same
 * list. A window's preset is an optional, where no value means a custom split; storedText writes
 * it and restoredPreset reads it back, more narrowly than fromRaw does. current combines that
 * preset with the pane's visibility. The functions keep no state beyond the constant list.
 */
#include "ui/model/PaneLayout.h"

#include <QCoreApplication>

#include <cmath>

namespace PaneLayouts {

const QList<PaneLayout> &all()
{
    // Order matters: shortcutKey derives its digit from the position, so moving an entry changes
    // the keys the user presses.
    static const QList<PaneLayout> list{PaneLayout::chatOnly, PaneLayout::half, PaneLayout::paneOnly};
    return list;
}

QString rawValue(PaneLayout layout)
{
    switch (layout) {
    case PaneLayout::chatOnly:
        return QStringLiteral("chatOnly");
    case PaneLayout::half:
        return QStringLiteral("half");
    case PaneLayout::paneOnly:
        return QStringLiteral("paneOnly");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("half");
}

std::optional<PaneLayout> fromRaw(const QString &raw)
{
    // Compares exact, case-sensitive text, so "custom" matches no layout and comes back as none,
    // which is how storedText wrote it.
    for (PaneLayout layout : all())
        if (rawValue(layout) == raw)
            return layout;
    return std::nullopt;
}

QString title(PaneLayout layout)
{
    switch (layout) {
    case PaneLayout::chatOnly:
        return QCoreApplication::translate("PaneLayout", "Chat Only");
    case PaneLayout::half:
        return QCoreApplication::translate("PaneLayout", "Half and Half");
    case PaneLayout::paneOnly:
        return QCoreApplication::translate("PaneLayout", "Pane Only");
    }
    return {};
}

QString shortcutKey(PaneLayout layout)
{
    // Position 1 (half) gives "2". A layout left out of all() would have index -1 and give "-2".
    return QString::number(2 * all().indexOf(layout));
}

QList<PaneLayout> others(PaneLayout layout)
{
    QList<PaneLayout> out;
    for (PaneLayout other : all())
        if (other != layout)
            out.append(other);
    return out;
}

QString storedText(const std::optional<PaneLayout> &preset)
{
    return preset ? rawValue(*preset) : QString::fromLatin1(customText);
}

std::optional<PaneLayout> restoredPreset(const QString &stored)
{
    if (stored == QLatin1String("half") || stored == QLatin1String("third") || stored == QLatin1String("twoThirds"))
        return PaneLayout::half;
    if (stored == QLatin1String("paneOnly"))
        return PaneLayout::paneOnly;
    // "chatOnly" ends here too, unlike in fromRaw: hiding the pane is not kept as a preset.
    return std::nullopt;
}

PaneLayout current(bool paneShown, const std::optional<PaneLayout> &preset)
{
    // Visibility is tested first, so a preset of half or paneOnly has no effect while the pane is
    // hidden.
    if (!paneShown)
        return PaneLayout::chatOnly;
    // An empty optional compares unequal to any layout, so a custom split falls to half without a
    // check of its own.
    return preset == PaneLayout::paneOnly ? PaneLayout::paneOnly : PaneLayout::half;
}

PaneLayoutPicture drawIcon(PaneLayout layout, const QRectF &rect)
{
    PaneLayoutPicture picture;
    // The inset is half the 1.5 line width, so a stroke centred on the outline stays within rect.
    picture.outline = rect.adjusted(0.75, 0.75, -0.75, -0.75);
    if (layout == PaneLayout::chatOnly)
        return picture;
    const QRectF inner = picture.outline.adjusted(2, 2, -2, -2);
    const double share = layout == PaneLayout::half ? 0.5 : 1.0;
    // A 20 by 14 rect gives an inner width of 14.5; half of it, 7.25, rounds to a block 7 wide,
    // measured back from the inner right edge at 17.25.
    const double width = std::round(inner.width() * share);
    picture.block = QRectF(inner.right() - width, inner.top(), width, inner.height());
    return picture;
}

} // namespace PaneLayouts
