/*
 * Converts the chat text size choice to and from its stored text, and into a font size and scale.
 * stored reads the setting and matches it through fromRaw, falling back to standard;
 * chatTextSizing takes its scale from factor.
 */
#include "ui/model/TextSizeStep.h"

#include "core/Defaults.h"

#include <cmath>

namespace TextSizeSteps {

const QList<TextSizeStep> &all()
{
    static const QList<TextSizeStep> list{TextSizeStep::small, TextSizeStep::standard, TextSizeStep::large,
                                          TextSizeStep::extraLarge};
    return list;
}

QString rawValue(TextSizeStep step)
{
    switch (step) {
    case TextSizeStep::small:
        return QStringLiteral("small");
    case TextSizeStep::standard:
        return QStringLiteral("standard");
    case TextSizeStep::large:
        return QStringLiteral("large");
    case TextSizeStep::extraLarge:
        return QStringLiteral("extraLarge");
    }
    return QStringLiteral("standard");
}

std::optional<TextSizeStep> fromRaw(const QString &raw)
{
    // The match is exact and case-sensitive, so "Large" gives nothing. A step left out of all()
    // would have a raw value but could not be read back.
    for (TextSizeStep step : all())
        if (rawValue(step) == raw)
            return step;
    return std::nullopt;
}

double factor(TextSizeStep step)
{
    switch (step) {
    case TextSizeStep::small:
        return 6.0 / 7.0;
    case TextSizeStep::standard:
        return 1.0;
    case TextSizeStep::large:
        return 8.0 / 7.0;
    case TextSizeStep::extraLarge:
        return 9.0 / 7.0;
    }
    return 1.0;
}

TextSizeStep stored(const Defaults &defaults)
{
    if (const auto raw = defaults.stringValue(QString::fromLatin1(defaultsKey)))
        if (const auto step = fromRaw(*raw))
            return *step;
    return TextSizeStep::standard;
}

std::optional<ChatTextSize> chatTextSizing(TextSizeStep step, double systemFontSize)
{
    if (step == TextSizeStep::standard)
        return std::nullopt;
    const double f = factor(step);
    // Only the point size is rounded: 13 at large is 14.86, so 15 points, while the factor stays
    // exactly 8/7.
    return ChatTextSize{int(std::round(systemFontSize * f)), f};
}

} // namespace TextSizeSteps
