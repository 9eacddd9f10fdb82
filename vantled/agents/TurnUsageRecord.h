#pragma once

// The token counts an agent program keeps a record of, for agents whose adapter reports none over
// the Agent Client Protocol. Claude Code writes every message of a session to
// $CLAUDE_CONFIG_DIR/projects/<folder>/<session>.jsonl (~/.claude by default; the folder is the
// chat's folder with every character but letters and digits made "-"), each answer with the model
// that gave it and its usage; one answer may take several lines, all with its id and usage.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct AgentKind;

// The record file of the agent's session; none for an agent that keeps no such record.
std::optional<std::string> turnUsageRecordFile(const AgentKind &kind, const std::string &home,
                                               const std::map<std::string, std::string> &env, const std::string &cwd,
                                               const std::string &sessionId);

struct RecordedUsage {
    std::string model;
    int64_t inputTokens = 0;
    int64_t cacheReadTokens = 0;
    int64_t cacheWriteTokens = 0;
    int64_t outputTokens = 0;
    bool operator==(const RecordedUsage &) const = default;
};

// The usage of the answers in `text` (whole lines of a record), summed per model in the order the
// models first answer; each answer counted once.
std::vector<RecordedUsage> readTurnUsage(const std::string &text);

// The size of the file now (0 when it is not there): where the next turn's lines begin.
int64_t recordSize(const std::string &path);
// The whole lines written from `offset` on; at most `limit` bytes are read.
std::string recordSince(const std::string &path, int64_t offset, int64_t limit = 16 << 20);
