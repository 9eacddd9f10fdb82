#pragma once

// What one chat's row in the sidebar shows: its status mark (or its wren), its title (bold while
// unread), how long ago it changed, and a help text naming the agent, the model and what the
// chat waits for. An equatable value: a row whose content is equal to the last is not redrawn.

#include "chat/looks/WrenStatus.h"
#include "connection/wire/SessionInfo.h"
#include "servers/Server.h"

#include <QString>

#include <optional>

class Defaults;

// A chat's status mark.
struct SessionStatusMark {
    QString symbol;
    // "red", "orange" or "tint".
    QString color;
    // Drawn pulsing (the chat is working).
    bool pulsing = false;
    // Empty when the mark is hidden from accessibility.
    QString accessibilityLabel;
    bool operator==(const SessionStatusMark &) const = default;
};

struct SessionRowContent {
    SessionInfo session;
    std::optional<Server> server;
    // The fold of the things listed under the chat; none when it has none.
    std::optional<bool> fold;
    ChatIconStyle chatIcons = ChatIconStyle::wrens;
    bool hovering = false;

    // The title, or "New chat".
    QString title() const;
    // The title is bold while the chat is unread (an absent flag reads as read).
    bool bold() const { return session.unread.value_or(false); }
    // The wren stands in place of the status mark: wrens style and a server to draw it for.
    bool showsWren() const { return chatIcons == ChatIconStyle::wrens && server.has_value(); }
    // The agent's display name, the model's current choice, and, while the chat waits for the
    // user, one of "Goal blocked", "Error", "Question for you", "Needs approval"; joined by " · ".
    QString helpText() const;

    static SessionStatusMark statusMark(const SessionInfo &session);
    // The chat waits for the user: needs approval or failed, approvals or questions pending, or
    // its goal blocked.
    static bool needsAttention(const SessionInfo &session);

    // Equal when hovering, the chat, the server, the icon style and the fold's value are.
    bool operator==(const SessionRowContent &) const = default;
};
