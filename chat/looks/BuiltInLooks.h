#pragma once

// The look groups the app carries, with their items in offering order: the catalogue a chat's
// look is derived and picked from until a downloaded catalogue adds to it.

#include "chat/looks/ChatLookStore.h"

namespace BuiltInLooks {
LookCatalogue catalogue();
} // namespace BuiltInLooks
