#pragma once

// The browser tools an agent is given: one per operation of the person's in-app browser, with
// the arguments the app reads (as the schema every call's arguments are checked against where
// they enter: the MCP server of `vantled mcp browser`, and the daemon's tool socket again), and
// how long the daemon waits for each operation's answer. The broker bounds each call by them.

#include "common/Json.h"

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
// The tool of that operation ("read"); none for another.
const Tool *ofOp(std::string_view op);

// How long an operation's answer is waited for: a listing answers at once; a show waits a short
// while for the person before it answers that the tab waits; everything else may wait for the
// person's access answer (up to 310 s in the app), a pending page open and then the act itself.
int64_t answerLimitMs(std::string_view op);

// The name the agent knows the server by ("mcp__vantle__browser_read" in some agents).
inline constexpr const char *serverName = "vantle";

// The `mcpServers` entry for a chat's agent session (ACP's stdio server): `program` is this
// daemon's executable, run as "program mcp browser --chat ID --socket PATH". It carries no secret
// (its environment adds nothing): the daemon knows the chat of each tool client by the process
// that connects.
json::Value mcpServerEntry(const std::string &program, const std::string &socket, const std::string &chatId);

} // namespace browser_tools
