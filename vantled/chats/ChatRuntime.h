#pragma once

// What runs a chat's turns: the agent layer implements it and plugs into ChatHub::setRuntime.
// The hub records the person's messages, keeps the queue and the chat's status, and asks the
// runtime to start and stop turns; the runtime reports back through the hub: ChatHub::emit for
// what the agent does (messages, thoughts, tool calls, plans, usage, config, commands),
// ChatHub::asks() for approvals and questions, and ChatHub::turns().endTurn when a turn is over.
// Every call comes on the event loop's thread.

#include "common/Json.h"
#include "vantled/chats/Prompt.h"

#include <string>

class ChatRuntime {
public:
    virtual ~ChatRuntime() = default;

    // A turn begins: the message is recorded and the chat works. End it with
    // ChatTurns::endTurn(chatId, stopReason) once the agent is done ("end_turn", "cancelled",
    // "error", ...).
    virtual void startTurn(const std::string &chatId, const Prompt &prompt) = 0;
    // Stop the running turn; end it with "cancelled" once the agent has stopped.
    virtual void cancelTurn(const std::string &chatId) = 0;
    // The person's answer to an approval the runtime asked for: the option chosen.
    virtual void approvalAnswered(const std::string &chatId, const std::string &approvalId, const std::string &optionId) {}
    // The person's answer to a question: "accept", "decline" or "cancel", with the values.
    virtual void questionAnswered(const std::string &chatId, const std::string &questionId, const std::string &action,
                                  const json::Value &content)
    {}
    // The chat's agent, folder, options, keys or permissions changed.
    virtual void settingsChanged(const std::string &chatId) {}
    // The chat was closed or archived: its agent may stop.
    virtual void chatClosed(const std::string &chatId) {}
    // The chat is gone for good.
    virtual void chatRemoved(const std::string &chatId) {}
    // `to` was forked from `from`.
    virtual void chatForked(const std::string &from, const std::string &to) {}
    // The agents this daemon can run, as "agents.available" lists them (AgentInfo records).
    virtual json::Value agents() const { return json::Value::array(); }
};
