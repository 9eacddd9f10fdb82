#pragma once

// A sheet for one server that the main window is asked to present: the login sheet, or the sheet
// that gets a key the server accepts from another of the user's devices.

#include "servers/ManagedKey.h"
#include "servers/Server.h"

#include <optional>

struct SidebarSheet {
    enum class Kind { logIn, copyKey };
    Kind kind = Kind::logIn;
    Server server;
    std::optional<ManagedKey> key; // copyKey

    static SidebarSheet logIn(Server server) { return {Kind::logIn, std::move(server), std::nullopt}; }
    static SidebarSheet copyKey(Server server, ManagedKey key) { return {Kind::copyKey, std::move(server), std::move(key)}; }
    bool operator==(const SidebarSheet &) const = default;
};
