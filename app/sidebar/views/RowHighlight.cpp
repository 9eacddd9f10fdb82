#include "app/sidebar/views/RowHighlight.h"

#include "ui/model/ThemePalette.h"

namespace {
QColor rgb(quint32 value)
{
    return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}
} // namespace

RowHighlight RowHighlight::make(bool lit, bool selected, ThemeColor theme, bool dark, const QColor &primary)
{
    RowHighlight h;
    const std::optional<ThemePalette> palette = selected ? ThemePalette::make(dark, theme) : std::nullopt;
    if (palette) {
        if (palette->selection)
            for (quint32 stop : *palette->selection)
                h.gradient << rgb(stop);
        h.fill = rgb(palette->accentFillOrAccent());
        h.onAccentText = true;
        h.onAccent = rgb(palette->onAccent);
    } else {
        // The list's own selection, drawn here as the desktop has none for this list: a grey
        // wash, stronger than the hover's.
        h.fill = primary;
        if (selected)
            h.fill.setAlphaF(dark ? 0.16f : 0.11f);
        else
            h.fill.setAlphaF(dark ? 0.08f : 0.06f);
    }
    h.opacity = (lit || selected) ? 1 : 0;
    return h;
}
