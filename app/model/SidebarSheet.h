#pragma once

// A sheet for one server that the main window is asked to present: set up, log in, rename, edit
// the connection, check the host identity, pick the icon or colour, the tunnel's privacy notice,
// or get a key the server accepts from another of the user's devices.

#include "core/tunnel/TunnelWork.h"
#include "servers/ManagedKey.h"
#include "servers/Server.h"

#include <QString>
#include <QUuid>

#include <optional>

// What the tunnel's privacy sheet will turn on: the server's route, or serving one forward.
struct TunnelNotice {
    enum class Kind { route, forward };
    Kind kind = Kind::route;
    TunnelPlan::Mode mode = TunnelPlan::Mode::everything; // route only
    QUuid forwardID;                                      // forward only

    static TunnelNotice route(TunnelPlan::Mode mode = TunnelPlan::Mode::everything) { return {Kind::route, mode, {}}; }
    static TunnelNotice forward(QUuid forwardID) { return {Kind::forward, TunnelPlan::Mode::everything, forwardID}; }
    bool operator==(const TunnelNotice &) const = default;
};

struct SidebarSheet {
    enum class Kind { setUp, logIn, renameServer, editConnection, checkIdentity, icon, color, tunnelNotice, copyKey };
    Kind kind = Kind::logIn;
    Server server;
    std::optional<ManagedKey> key;      // copyKey
    std::optional<TunnelNotice> notice; // tunnelNotice

    static SidebarSheet of(Kind kind, Server server) { return {kind, std::move(server), std::nullopt, std::nullopt}; }
    static SidebarSheet setUp(Server server) { return of(Kind::setUp, std::move(server)); }
    static SidebarSheet logIn(Server server) { return of(Kind::logIn, std::move(server)); }
    static SidebarSheet copyKey(Server server, ManagedKey key)
    {
        return {Kind::copyKey, std::move(server), std::move(key), std::nullopt};
    }
    static SidebarSheet tunnelNotice(Server server, TunnelNotice notice)
    {
        return {Kind::tunnelNotice, std::move(server), std::nullopt, notice};
    }

    // The sheet's identity: the kind's word ("setup", "login", "rename", "edit", "identity",
    // "icon", "color", "tunnel-notice", "copy-key"), "-" and the server's UUID in upper case; a key
    // copy adds "-" and the key's fingerprint. Two sheets of one kind for one server (and key) are
    // one sheet; asking for another kind, or the same kind for another server, replaces it.
    QString id() const;

    bool operator==(const SidebarSheet &) const = default;
};
