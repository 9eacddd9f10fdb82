#pragma once

// The browser tools an agent is given: one per operation of the person's in-app browser, with
// the arguments the app reads, and how long the daemon waits for each operation's answer. The
// stdio MCP server of `vantled mcp browser` lists them; the broker bounds each call by them.

#include "base/Json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace browser_tools {

struct Tool {
    std::string name;        // "browser_read"
    std::string op;          // "read", as the app's browser.request names it
    std::string description; // for the agent
    json::Value inputSchema; // JSON Schema of the arguments
};

// Every tool, in the order they are listed.
const std::vector<Tool> &all();
// The tool of that name; none for another name.
const Tool *named(std::string_view name);
// Whether `op` is one of the tools' operations.
bool knownOp(std::string_view op);

// How long an operation's answer is waited for: a listing answers at once; a show waits a short
// while for the person before it answers that the tab waits; everything else may wait for the
// person's access answer (up to 310 s in the app), a pending page open and then the act itself.
int64_t answerLimitMs(std::string_view op);

// The name the agent knows the server by ("mcp__vantle__browser_read" in some agents).
inline constexpr const char *serverName = "vantle";
// The environment variable that carries the chat's token to the MCP server.
inline constexpr const char *tokenVariable = "VANTLED_BROWSER_TOKEN";

// The `mcpServers` entry for a chat's agent session (ACP's stdio server): `program` is this
// daemon's executable, run as "program mcp browser --chat ID --socket PATH" with the token in
// its environment only (never on a command line others may read).
json::Value mcpServerEntry(const std::string &program, const std::string &socket, const std::string &chatId,
                           const std::string &token);

} // namespace browser_tools
