#pragma once

// Sends a chat's new event as an "event" notification to the clients that attached to the chat
// (its light form to clients that asked for light events), except to those whose replay of that
// chat is still under way: they get it through the replay. A client that has not attached to a
// chat learns of it through the chat list's "sessions.changed"; were its events sent too, some
// could reach it ahead of the replay of the older ones its attach asks for. A client that falls
// too far behind a chat's live events (its unsent output above the backlog) stops getting them:
// it is told so by "session.detached" {session_id, last_seq, reason: "behind"}, after the last
// event it was sent, and attaches again after the events it has, which the replay then brings at
// the pace the client reads. What waits for a slow client thus stays bounded.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ClientHub;
class Replays;

class EventFanout {
public:
    EventFanout(ClientHub &clients, Replays &replays) : m_clients(clients), m_replays(replays) {}

    void send(const std::string &chatId, int64_t seq, int64_t at, std::string_view body, const std::optional<std::string> &light);

    static constexpr size_t defaultBacklog = size_t(16) * 1024 * 1024;
    void setBacklog(size_t bytes) { m_backlog = bytes; }

    // The notification line of one event.
    static std::string line(std::string_view chatId, int64_t seq, int64_t at, std::string_view body);

private:
    ClientHub &m_clients;
    Replays &m_replays;
    size_t m_backlog = defaultBacklog;
};
