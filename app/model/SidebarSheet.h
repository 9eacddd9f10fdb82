#pragma once

// A sheet for one server that the main window is asked to present: set-up, log-in, renaming,
// editing the connection, checking the host's identity, choosing the icon or colour, or getting a
// key the server accepts from another of the user's devices.

#include "servers/ManagedKey.h"
#include "servers/Server.h"

#include <QString>

#include <optional>

struct SidebarSheet {
    enum class Kind { setUp, logIn, renameServer, editConnection, checkIdentity, icon, color, copyKey };
    Kind kind = Kind::logIn;
    Server server;
    std::optional<ManagedKey> key; // copyKey

    static SidebarSheet of(Kind kind, Server server) { return {kind, std::move(server), std::nullopt}; }
    static SidebarSheet logIn(Server server) { return of(Kind::logIn, std::move(server)); }
    static SidebarSheet copyKey(Server server, ManagedKey key) { return {Kind::copyKey, std::move(server), std::move(key)}; }

    // The sheet's identity: the kind's word ("setup", "login", "rename", "edit", "identity",
    // "icon", "color", "copy-key"), "-" and the server's UUID in upper case; a key copy adds "-"
    // and the key's fingerprint. Two sheets of one kind for one server (and key) are one sheet.
    QString id() const;

    bool operator==(const SidebarSheet &) const = default;
};
