#pragma once

// What the chats' agents used, per chat, day, agent, model and payer: turns and token counts and
// the cost an agent reported. The agent layer records; "usage.summary" reads.

#include "common/Json.h"

#include <cstdint>
#include <optional>
#include <string>

class Database;

class UsageStore {
public:
    struct Entry {
        std::string sessionId;
        std::string title;
        std::string day; // YYYY-MM-DD, UTC
        std::string agent;
        std::string model;
        std::string billing; // "plan:" + service, "provider:" + name, a key's fingerprint, or empty
        int64_t turns = 0;
        int64_t inputTokens = 0;
        int64_t cacheReadTokens = 0;
        int64_t cacheWriteTokens = 0;
        int64_t outputTokens = 0;
        int64_t reasoningTokens = 0;
        std::optional<double> cost;
    };

    explicit UsageStore(Database &db);

    // Adds the entry's counts (and cost) to its row.
    void record(const Entry &entry);
    // The rows of days from..to (inclusive, either may be open) and of one chat when given, as the
    // "rows" of a usage summary.
    json::Value rows(const std::optional<std::string> &from, const std::optional<std::string> &to,
                     const std::optional<std::string> &sessionId);

private:
    Database &m_db;
};
