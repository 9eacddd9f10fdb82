#pragma once

// The look groups of the wren sprite in use (the built-in sprite with any installed
// catalogue), with their items in offering order: the catalogue new chats' looks are picked from.

#include "chat/looks/ChatLookStore.h"

namespace BuiltInLooks {
LookCatalogue catalogue();
} // namespace BuiltInLooks
