/*
 * Brings a client that attaches to a chat up to its newest event, then hands it over to the live
 * events. start() adds a cursor and moves it at once; pump() moves those left over, and advance()
 * sends batches until the client's backlog is full or the chat's end is reached. The attach call
 * is kept in the cursor and answered last.
 */
#include "vantled/chats/Replays.h"

#include "vantled/chats/ChatRegistry.h"
#include "vantled/chats/EventFanout.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/ChatStore.h"

void Replays::start(const std::shared_ptr<Client> &client, const std::string &chatId, int64_t afterSeq,
                    std::optional<int64_t> tail, Call call)
{
    const Chat *chat = m_chats.find(chatId);
    if (!chat)
        throw RpcFailure(rpc::notFound, "No such chat.", chatId);
    const int64_t last = chat->info.lastSeq;
    // With the newest event 100, afterSeq 20 and a tail of 30, `from` becomes max(20, 70) = 70:
    // earlier is true and first_seq is 71. An afterSeq beyond the newest event replays nothing.
    int64_t from = std::clamp<int64_t>(afterSeq, 0, last);
    json::Value extra = json::Value::object();
    if (tail) {
        from = std::max(from, last - std::max<int64_t>(*tail, 0));
        // Sequence numbers run from 1 without gaps: what lies before the window is `from` events.
        extra.set("earlier", from > 0);
        if (from < last)
            extra.set("first_seq", from + 1);
    }
    m_cursors.push_back(Cursor{client, client.get(), chatId, from, std::move(extra), std::move(call)});
    // A short replay is done in this turn.
    advance(m_cursors.back()) ? void() : m_cursors.pop_back();
}

bool Replays::replaying(const Client &client, const std::string &chatId) const
{
    for (const Cursor &cursor : m_cursors)
        if (cursor.identity == &client && cursor.chatId == chatId)
            return true;
    return false;
}

bool Replays::runnable() const
{
    for (const Cursor &cursor : m_cursors) {
        const auto client = cursor.client.lock();
        // A cursor whose client is gone counts as well, so that pump() gets to erase it.
        if (!client || !client->isOpen() || client->pendingOutput() < clientBacklog)
            return true;
    }
    return false;
}

void Replays::pump()
{
    for (auto it = m_cursors.begin(); it != m_cursors.end();)
        it = advance(*it) ? std::next(it) : m_cursors.erase(it);
}

// Returns whether the cursor must stay; on false the caller removes it.
bool Replays::advance(Cursor &cursor)
{
    const auto client = cursor.client.lock();
    if (!client || !client->isOpen())
        return false;
    const Chat *chat = m_chats.find(cursor.chatId);
    if (!chat) {
        cursor.call.fail(rpc::notFound, "No such chat.", cursor.chatId);
        return false;
    }
    // The newest number is read anew each time round, so events added during the replay are
    // included. The backlog is checked between batches, so one batch may exceed it.
    while (client->pendingOutput() < clientBacklog && cursor.sent < chat->info.lastSeq) {
        int64_t read = 0;
        m_store.readEvents(chat->key, cursor.sent, chat->info.lastSeq, batchRows,
                           [&](int64_t seq, int64_t at, std::string_view body, std::optional<std::string_view> light) {
                               client->send(EventFanout::line(chat->id(), seq, at, client->light && light ? *light : body));
                               cursor.sent = seq;
                               ++read;
                           });
        if (read == 0)
            cursor.sent = chat->info.lastSeq; // nothing stored there (cannot happen: numbers have no gaps)
    }
    // Following starts in the same pass that ends the cursor, so no event falls between replay and
    // live sending.
    if (cursor.sent < chat->info.lastSeq)
        return true;
    // From here on the chat's live events go straight to the client.
    client->follow(chat->id());
    json::Value reply = cursor.extra;
    reply.set("session", chat->info.toJson());
    reply.set("replayed_to", chat->info.lastSeq);
    cursor.call.reply(reply);
    return false;
}
