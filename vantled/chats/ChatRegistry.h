#pragma once

// The daemon's chats at run time, by id.

#include "vantled/chats/Chat.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ChatRegistry {
public:
    Chat *find(const std::string &id) const
    {
        const auto found = m_chats.find(id);
        return found == m_chats.end() ? nullptr : found->second.get();
    }
    Chat &add(std::unique_ptr<Chat> chat)
    {
        Chat &added = *chat;
        m_chats[chat->id()] = std::move(chat);
        return added;
    }
    void remove(const std::string &id) { m_chats.erase(id); }
    // Live or archived chats, most recently updated (or archived) first.
    std::vector<const Chat *> listed(bool archived) const;
    std::vector<Chat *> all() const;
    size_t size() const { return m_chats.size(); }

private:
    std::map<std::string, std::unique_ptr<Chat>> m_chats;
};
