#pragma once

// A chat's turns and the prompts waiting behind them. A prompt to an idle chat starts a turn: the
// message is recorded and the chat works until the runtime ends the turn. A prompt while it works
// waits in the queue (kept in the store), unless sent "now", which stops the running turn and goes
// next. Stop drops the queue (the clients get the messages back in an "unqueued" event) and stops
// the turn. When a turn ends the next waiting prompt starts.

#include "vantled/chats/Prompt.h"

#include <optional>
#include <string>
#include <vector>

class ChatHub;
struct Chat;

class ChatTurns {
public:
    explicit ChatTurns(ChatHub &hub) : m_hub(hub) {}

    // Whether the prompt was queued.
    bool prompt(Chat &chat, Prompt prompt, bool now);
    // Takes a queued prompt back; whether it was queued.
    bool unqueue(Chat &chat, const std::string &clientId);
    // Sends a queued prompt at once; whether it was queued.
    bool sendNow(Chat &chat, const std::string &clientId);
    // Stop: the queue goes back to the clients and the running turn is stopped.
    void stop(Chat &chat);
    // The runtime's end of the chat's running turn; ignored when no turn runs.
    void endTurn(const std::string &chatId, const std::string &stopReason);
    // A turn a stopped daemon left running ends with an error.
    void recover(Chat &chat);
    // Starts what waits when no turn runs.
    void startWaiting(Chat &chat);

private:
    // Takes a prompt out of the queue by its client id.
    std::optional<Prompt> take(Chat &chat, const std::string &clientId);
    void begin(Chat &chat, Prompt prompt);
    void saveQueue(Chat &chat);
    void giveBack(Chat &chat, std::vector<Prompt> prompts, const char *reason);

    ChatHub &m_hub;
};
