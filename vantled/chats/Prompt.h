#pragma once

// A message for a chat's agent: its content parts as the client sent them, the id the client
// gave it, and where it came from ("user"; later "schedule", "peer").

#include "base/Json.h"

#include <string>

struct Prompt {
    std::string clientId;
    json::Value content = json::Value::array();
    std::string source = "user";
    // Who sent a message that came over a link between chats (null for the others).
    json::Value from;

    json::Value toJson() const;
    static Prompt fromJson(const json::Value &value);
};
