/*
 * Picks a fill opacity by precedence: pressed beats hovered, and a lit control ignores hover,
 * staying at 0.12.
 */
#include "chat/controls/SlimControlStyle.h"

double SlimControlStyle::fillOpacity(bool lit, bool pressed, bool hovered)
{
    if (lit)
        return pressed ? 0.22 : 0.12;
    if (pressed)
        return 0.10;
    return hovered ? 0.06 : 0;
}

double ChoiceRowStyle::fillOpacity(bool pressed, bool hovered)
{
    if (pressed)
        return 0.12;
    return hovered ? 0.06 : 0;
}
