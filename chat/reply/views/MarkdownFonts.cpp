/*
 * Computes code and heading fonts for a text zoom and hands them to QML as maps, with the point
 * size under the key "pixelSize".
 */
#include "chat/reply/views/MarkdownFonts.h"

#include "ui/model/ScaledFont.h"

namespace {
QVariantMap toMap(const MarkdownFonts::Font &font)
{
    return {{QStringLiteral("pixelSize"), font.pointSize},
            {QStringLiteral("monospaced"), font.monospaced},
            {QStringLiteral("semibold"), font.semibold},
            {QStringLiteral("styleFont"), font.styleFont}};
}
} // namespace

MarkdownFonts::Font MarkdownFonts::code(double zoom)
{
    const double callout = ScaledFonts::baseSize(TextStyle::callout);
    // Any other zoom gives a fixed size, with styleFont off.
    if (zoom == 1.0)
        return {callout, true, false, true};
    return {zoom * callout, true, false, false};
}

MarkdownFonts::Font MarkdownFonts::heading(int level, double zoom)
{
    // At zoom 1.5, level 2 gives 27 and level 3 gives 21.
    return {zoom * (level < 3 ? 18.0 : 14.0), false, true, false};
}

QVariantMap MarkdownFonts::codeFont(double zoom) const
{
    return toMap(code(zoom));
}

QVariantMap MarkdownFonts::headingFont(int level, double zoom) const
{
    return toMap(heading(level, zoom));
}
