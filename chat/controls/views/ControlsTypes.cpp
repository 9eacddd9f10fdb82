/*
 * Lets QML reach the static style functions by forwarding each call unchanged, so the numbers stay
 * in one place.
 */
#include "ControlsTypes.h"

#include "chat/controls/SlimControlStyle.h"

double ControlStyle::slimFill(bool lit, bool pressed, bool hovered) const
{
    return SlimControlStyle::fillOpacity(lit, pressed, hovered);
}

double ControlStyle::slimOpacity(bool enabled) const
{
    return SlimControlStyle::opacity(enabled);
}

double ControlStyle::rowFill(bool pressed, bool hovered) const
{
    return ChoiceRowStyle::fillOpacity(pressed, hovered);
}
