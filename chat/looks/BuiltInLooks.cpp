#include "chat/looks/BuiltInLooks.h"

#include "chat/looks/CurrentSpec.h"

namespace BuiltInLooks {

LookCatalogue catalogue()
{
    return lookCatalogue(PixelWren::currentSpec());
}

} // namespace BuiltInLooks
