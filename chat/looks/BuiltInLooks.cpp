/*
 * Builds the catalogue afresh from the current sprite on each call.
 */
#include "chat/looks/BuiltInLooks.h"

#include "chat/looks/CurrentSprite.h"

namespace BuiltInLooks {

LookCatalogue catalogue()
{
    return lookCatalogue(PixelWren::currentSprite());
}

} // namespace BuiltInLooks
