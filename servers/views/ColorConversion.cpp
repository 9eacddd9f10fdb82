#include "servers/views/ColorConversion.h"

std::optional<SRGB> srgbFromColor(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    // Extended RGB keeps wide components unclamped until we clamp them ourselves.
    const QColor rgb = color.toExtendedRgb();
    const auto clamp = [](float c) { return !(c > 0) ? 0.0 : c > 1 ? 1.0 : static_cast<double>(c); };
    return SRGB{clamp(rgb.redF()), clamp(rgb.greenF()), clamp(rgb.blueF())};
}

QColor colorFromSRGB(const SRGB &color)
{
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}
