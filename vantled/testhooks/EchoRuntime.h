#pragma once

// The runtime the test hooks plug in (vantled --test-hooks) while no agent is wanted: it answers
// each prompt with "You said: <text>." in three pieces a few milliseconds apart and ends the turn,
// unless turns are held, in which case a turn runs until a test finishes or stops it.

#include "vantled/chats/ChatRuntime.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ChatHub;
class TimerService;

class EchoRuntime : public ChatRuntime {
public:
    EchoRuntime(ChatHub &hub, TimerService &timers) : m_hub(hub), m_timers(timers) {}

    void startTurn(const std::string &chatId, const Prompt &prompt) override;
    void cancelTurn(const std::string &chatId) override;
    void chatRemoved(const std::string &chatId) override { forget(chatId); }

    // Ends the chat's running turn as finished.
    void finish(const std::string &chatId);
    // Turns started while this is on stay open until stopped.
    bool holdTurns = false;
    int64_t pieceDelayMs = 5;

private:
    void forget(const std::string &chatId);

    ChatHub &m_hub;
    TimerService &m_timers;
    std::map<std::string, std::vector<uint64_t>> m_pending; // the timers of each chat's turn
};
