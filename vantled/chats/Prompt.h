#pragma once

// A message for a chat's agent: its content parts as the client sent them, the id the client
// gave it, and where it came from ("user", "schedule", "peer"; "user_goal" for the message that
// starts a goal run, "goal" for the run's own prompts that keep the agent going).

#include "common/Json.h"

#include <cstdint>
#include <string>

struct Prompt {
    std::string clientId;
    json::Value content = json::Value::array();
    std::string source = "user";
    // Who sent a message that came over a link between chats (null for the others).
    json::Value from;
    // A message that starts a goal run: the run's time limit, and the permission mode the chat
    // switches to for the run (empty: it keeps its own).
    int64_t goalMinutes = 0;
    std::string goalPermissions;

    json::Value toJson() const;
    static Prompt fromJson(const json::Value &value);
};
