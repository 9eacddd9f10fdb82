/*
 * Lists the registry's chats as plain pointers, which stay valid only while the registry holds the
 * chat.
 */
#include "vantled/chats/ChatRegistry.h"

#include <algorithm>

std::vector<const Chat *> ChatRegistry::listed(bool archived) const
{
    std::vector<const Chat *> out;
    for (const auto &[id, chat] : m_chats)
        if (chat->info.archivedAt.has_value() == archived)
            out.push_back(chat.get());
    const auto when = [archived](const Chat *c) {
        return archived ? c->info.archivedAt.value_or(c->info.updatedAt) : c->info.updatedAt;
    };
    // Chats with equal times keep the id order of the map, so the list does not shuffle between
    // calls.
    std::stable_sort(out.begin(), out.end(), [&](const Chat *a, const Chat *b) { return when(a) > when(b); });
    return out;
}

std::vector<Chat *> ChatRegistry::all() const
{
    std::vector<Chat *> out;
    for (const auto &[id, chat] : m_chats)
        out.push_back(chat.get());
    return out;
}
