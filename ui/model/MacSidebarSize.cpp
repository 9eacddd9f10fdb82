/*
 * Maps the stored sidebar choice to a row size and then to a scale for lengths. The values pass
 * from stored() through rowSize() and macSidebarScale() to scaled(), with the caller supplying the
 * system's row size. The functions keep no state apart from the constant list in all().
 */
#include "ui/model/MacSidebarSize.h"

#include "core/Defaults.h"

#include <cmath>

namespace MacSidebarSizes {

const QList<MacSidebarSize> &all()
{
    static const QList<MacSidebarSize> list{MacSidebarSize::system, MacSidebarSize::small, MacSidebarSize::medium,
                                            MacSidebarSize::large};
    return list;
}

QString rawValue(MacSidebarSize size)
{
    switch (size) {
    case MacSidebarSize::system:
        return QStringLiteral("system");
    case MacSidebarSize::small:
        return QStringLiteral("small");
    case MacSidebarSize::medium:
        return QStringLiteral("medium");
    case MacSidebarSize::large:
        return QStringLiteral("large");
    }
    return QStringLiteral("system");
}

std::optional<MacSidebarSize> fromRaw(const QString &raw)
{
    // Compares with rawValue(), so reading and writing share one spelling. The match is exact:
    // "Small" gives no value.
    for (MacSidebarSize size : all())
        if (rawValue(size) == raw)
            return size;
    return std::nullopt;
}

MacSidebarSize stored(const Defaults &defaults)
{
    if (const auto raw = defaults.stringValue(QString::fromLatin1(defaultsKey)))
        if (const auto size = fromRaw(*raw))
            return *size;
    return MacSidebarSize::system;
}

SidebarRowSize rowSize(MacSidebarSize size, SidebarRowSize systemRowSize)
{
    switch (size) {
    case MacSidebarSize::system:
        return systemRowSize;
    case MacSidebarSize::small:
        return SidebarRowSize::small;
    case MacSidebarSize::medium:
        return SidebarRowSize::medium;
    case MacSidebarSize::large:
        return SidebarRowSize::large;
    }
    return systemRowSize;
}

std::optional<double> macSidebarScale(SidebarRowSize rowSize)
{
    switch (rowSize) {
    case SidebarRowSize::small:
        return smallScale;
    case SidebarRowSize::large:
        return largeScale;
    case SidebarRowSize::medium:
        // Medium is the base size and has no factor to write.
        break;
    }
    return std::nullopt;
}

double scaled(double base, double scale)
{
    // Returns early so that a fractional base survives: 10.5 stays 10.5 at scale 1, where rounding
    // would give 11. At the large scale, 16 becomes 18.46 and then 18.
    if (scale == 1.0)
        return base;
    return std::round(base * scale);
}

} // namespace MacSidebarSizes
