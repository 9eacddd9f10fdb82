#pragma once

// Attaching to a chat: the chat's stored events after a sequence number are sent to the client
// as "event" notifications, a batch per turn of the loop while the client keeps up, and the
// attach is answered once the client has been sent everything up to the chat's newest event.
// Meanwhile the chat's live events for that client wait in the store and come through the same
// replay, so the client sees every event once and in order, however long the chat.

#include "common/Json.h"
#include "vantled/protocol/Call.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

class Client;
class ChatStore;
class ChatRegistry;

class Replays {
public:
    // Rows read per batch, and how much output a client may have waiting before its replay waits.
    static constexpr int64_t batchRows = 2000;
    static constexpr size_t clientBacklog = size_t(4) * 1024 * 1024;

    Replays(ChatStore &store, ChatRegistry &chats) : m_store(store), m_chats(chats) {}

    // Sends the events after `afterSeq` (only the newest `tail` of them when given), then answers
    // the call with {session, replayed_to, earlier?, first_seq?}.
    void start(const std::shared_ptr<Client> &client, const std::string &chatId, int64_t afterSeq, std::optional<int64_t> tail,
               Call call);
    // Whether the client's replay of the chat is under way (its live events wait for it).
    bool replaying(const Client &client, const std::string &chatId) const;
    // Moves every replay on (an idle step of the loop).
    void pump();
    // Whether a replay could move on now.
    bool runnable() const;

private:
    struct Cursor {
        std::weak_ptr<Client> client;
        const Client *identity;
        std::string chatId;
        int64_t sent;      // the last sequence number sent
        json::Value extra; // earlier and first_seq for the answer
        Call call;
    };
    bool advance(Cursor &cursor);

    ChatStore &m_store;
    ChatRegistry &m_chats;
    std::list<Cursor> m_cursors;
};
