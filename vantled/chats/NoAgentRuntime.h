#pragma once

// The runtime of a daemon that runs no agents: every turn ends at once with an error that says so.

#include "vantled/chats/ChatRuntime.h"

class ChatHub;

class NoAgentRuntime : public ChatRuntime {
public:
    explicit NoAgentRuntime(ChatHub &hub) : m_hub(hub) {}
    void startTurn(const std::string &chatId, const Prompt &prompt) override;
    void cancelTurn(const std::string &chatId) override;

private:
    ChatHub &m_hub;
};
