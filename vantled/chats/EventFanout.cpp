/*
 * Sends a chat's new event to the greeted clients that follow the chat, whole or in its light
 * form. send() builds each form's line at most once, for the first client that needs it, and
 * Replays uses the same line(), so live and replayed events look alike.
 */
#include "vantled/chats/EventFanout.h"

#include "common/Json.h"
#include "vantled/base/Time.h"
#include "vantled/chats/Replays.h"
#include "vantled/protocol/ClientHub.h"

std::string EventFanout::line(std::string_view chatId, int64_t seq, int64_t at, std::string_view body)
{
    // The body goes in as it is, so it must already be JSON text.
    std::string text;
    text.reserve(body.size() + 128);
    text += R"({"jsonrpc":"2.0","method":"event","params":{"session_id":)";
    json::writeString(text, chatId);
    text += R"(,"seq":)";
    text += std::to_string(seq);
    text += R"(,"at":")";
    text += isoTime(at);
    text += R"(","event":)";
    text += body;
    text += "}}\n";
    return text;
}

void EventFanout::send(const std::string &chatId, int64_t seq, int64_t at, std::string_view body,
                       const std::optional<std::string> &light)
{
    std::string full, lightLine;
    m_clients.forEachGreeted([&](Client &client) {
        if (!client.follows(chatId) || m_replays.replaying(client, chatId))
            return;
        // Checked before this event is queued, so with event 41 held back the client is told
        // last_seq 40.
        if (client.pendingOutput() > m_backlog) {
            client.unfollow(chatId);
            json::Value params = json::Value::object();
            params.set("session_id", chatId);
            params.set("last_seq", seq - 1);
            params.set("reason", "behind");
            client.notify("session.detached", params);
            return;
        }
        if (client.light && light) {
            if (lightLine.empty())
                lightLine = line(chatId, seq, at, *light);
            client.send(lightLine);
        } else {
            if (full.empty())
                full = line(chatId, seq, at, body);
            client.send(full);
        }
    });
}
